// SHA-256, from OpenSSL's libcrypto, for the digests that tie a split's
// record, its parts and their results together. It guards against mistakes
// (a part swapped, results of another split), not against forgery.
#ifndef SUDOKU_SHA256_H
#define SUDOKU_SHA256_H

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;  // libcrypto's EVP_MD_CTX

namespace sudoku::counting {

// A digest fed in pieces. libcrypto fails only where memory is short:
// std::bad_alloc then, from any call.
class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent.
    std::string hex_digest();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace sudoku::counting

#endif  // SUDOKU_SHA256_H
