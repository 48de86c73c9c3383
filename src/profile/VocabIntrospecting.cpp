#include "profile/VocabIntrospecting.h"

namespace quillora {

TokenizerProbe VocabIntrospecting::probe(int32_t tokenID) const
{
    return {
        .tokenID = tokenID,
        .bytes = tokenBytes(tokenID),
        .attr = TokenAttr(tokenAttr(tokenID).rawValue & TokenAttr::definedBits),
        .role = role(tokenID),
        .isControl = isControl(tokenID),
        .isEOG = isEOG(tokenID),
    };
}

}  // namespace quillora
