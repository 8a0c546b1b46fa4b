/*
 * Wraps an OpenSSL digest context that the constructor sets up, update feeds and hex_digest
 * finishes, with sha256_hex running these in order for one string.
 */
#include "sha256.h"

#include <openssl/evp.h>

#include <new>

#include "hex.h"

namespace sudoku::counting {

// EVP_MD_CTX_free needs OpenSSL's header, which sha256.h does without.
void Sha256::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    // context_ is already built when this throws, so its context is freed although ~Sha256 does
    // not run.
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

void Sha256::update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
        throw std::bad_alloc();
    }
}

std::string Sha256::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &size) != 1) {
        throw std::bad_alloc();
    }
    return hex_of_bytes(digest, size);
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.hex_digest();
}

}  // namespace sudoku::counting
