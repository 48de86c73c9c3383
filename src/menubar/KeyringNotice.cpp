#include "menubar/KeyringNotice.h"

namespace quillora {

std::optional<KeyringNotice> keyringNotice(std::optional<KeyringProblem> problem, bool isOpening)
{
    if (!problem) {
        return std::nullopt;
    }
    KeyringNotice notice{.problem = *problem};
    switch (*problem) {
    case KeyringProblem::locked:
        notice.title = "Keyring Locked";
        notice.detail = "Writing history and learned phrases wait in memory, and saved API keys are not used, until "
                        "you unlock the keyring.";
        notice.action = "Unlock Keyring";
        break;
    case KeyringProblem::missing:
        notice.title = "No Keyring";
        notice.detail = "The desktop has no default keyring to keep the key of your writing history and learned "
                        "phrases, so they wait in memory until you create one.";
        notice.action = "Create Keyring";
        break;
    case KeyringProblem::unreachable:
        notice.title = "Keyring Unavailable";
        notice.detail = "No keyring service answers, so writing history and learned phrases are kept in memory "
                        "only and are gone when Quillora quits.";
        break;
    }
    if (isOpening && notice.action) {
        notice.action = "Waiting for the Keyring";
        notice.isActionEnabled = false;
    }
    return notice;
}

}  // namespace quillora
