/*
 * Computes a SHA-1 with one OpenSSL call and spells it as hex text; a failed digest gives an empty
 * string.
 */
#include <openssl/evp.h>

#include <cstdio>

#include "fs/game_image.h"

namespace tnrx::fs {

std::string sha1_hex(const void* data, size_t length) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int md_len = 0;
    if (EVP_Digest(data, length, md, &md_len, EVP_sha1(), nullptr) != 1 || md_len != 20) {
        return std::string();
    }
    std::string out;
    // Two digits and the terminating NUL.
    char piece[3];
    for (unsigned i = 0; i < md_len; ++i) {
        std::snprintf(piece, sizeof piece, "%02x", md[i]);
        out += piece;
    }
    return out;
}

}  // namespace tnrx::fs
