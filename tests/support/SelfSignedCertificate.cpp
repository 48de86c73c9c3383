#include "support/SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quillora::testing {

namespace {

template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* object) const { Free(object); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

void require(bool condition, const char* what)
{
    if (!condition) {
        throw std::runtime_error(std::string("making the test certificate failed: ") + what);
    }
}

void writePem(const std::filesystem::path& path, const auto& write)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    require(file != nullptr, "open");
    const bool written = write(file) == 1;
    std::fclose(file);
    require(written, "write");
}

}  // namespace

SelfSignedCertificate SelfSignedCertificate::make(const std::filesystem::path& folder)
{
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    Certificate certificate(X509_new());
    require(certificate != nullptr, "certificate");
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 60 * 60);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    Extension alternativeName(X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"));
    require(alternativeName != nullptr, "subject alternative name");
    X509_add_ext(certificate.get(), alternativeName.get(), -1);
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "sign");

    SelfSignedCertificate result{folder / "loopback-certificate.pem", folder / "loopback-key.pem"};
    writePem(result.certificatePath, [&](std::FILE* file) { return PEM_write_X509(file, certificate.get()); });
    writePem(result.privateKeyPath, [&](std::FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return result;
}

}  // namespace quillora::testing
