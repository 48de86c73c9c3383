#pragma once

namespace quillora {

// How a prompt section may be shortened to a token budget.
enum class QuilloraPromptTruncationMode {
    none,  // never shortened
    preserveStart,  // keeps the start of the text
    preserveEnd,  // keeps the end of the text
    hard,  // keeps the start, like preserveStart
};

}  // namespace quillora
