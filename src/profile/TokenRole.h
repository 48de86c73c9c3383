#pragma once

namespace quillora {

// The role a vocabulary gives to one of its special ids.
enum class TokenRole {
    bos,  // begin of sequence
    eos,  // end of sequence
    eot,  // end of turn
    sep,  // separator
    nl,  // newline
    pad,  // padding
    unk,  // unknown
};

}  // namespace quillora
