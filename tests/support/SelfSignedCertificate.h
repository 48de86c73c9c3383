#pragma once

#include <filesystem>
#include <string>

namespace quillora::testing {

// A fresh key pair and a self-signed certificate for 127.0.0.1 (as its subject alternative
// name), valid from now for a day, written as PEM files into `folder`. For the HTTPS mode of
// the loopback server; a client trusts it only when told to.
struct SelfSignedCertificate {
    std::filesystem::path certificatePath;
    std::filesystem::path privateKeyPath;

    static SelfSignedCertificate make(const std::filesystem::path& folder);
};

}  // namespace quillora::testing
