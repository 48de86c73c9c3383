#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/KeyringAccess.h"
#include "core/SecureCredentialStore.h"
#include "foundation/Crypto.h"

namespace quillora {

// Gives the key that seals a store's private data; none when it cannot be had now.
using SealingKeyProvider = std::function<std::optional<foundation::crypto::SymmetricKey>()>;

// A random 256-bit key kept in the credential store under `credentialName`: made and stored
// on first use, cached in memory once read. None while the credential store cannot give or
// keep it (a locked or missing keyring), and none for a stored value of another size, which is
// left alone because replacing it would make the data sealed under it unreadable.
//
// The key is needed while the user types in other applications (a history sample, a learned
// phrase), so it is read and made without ever asking the user: an unlock or "new keyring"
// prompt would take their keyboard mid-sentence. When it cannot be had, `access` (when given)
// hears of it, so that the menu and Settings can offer to unlock the keyring; it hears too when
// the key is had again. Callable from any thread.
//
// Not derived from the machine identifier and a built-in salt: the identifier is readable by
// every user of the machine, and a salt in the program is known to anyone who has it.
SealingKeyProvider makeCredentialSealingKeyProvider(const SecureCredentialStore& credentials,
                                                    std::string credentialName,
                                                    std::shared_ptr<KeyringAccess> access = nullptr);

}  // namespace quillora
