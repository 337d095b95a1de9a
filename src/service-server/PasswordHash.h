#pragma once
// Passwords kept only as salted slow hashes (libsodium's Argon2id through crypto_pwhash_str).
// At most a few hashes run at once, so a burst of logins costs time, not all the memory
// of the machine. Thread-safe.

#include <string>
#include <string_view>

namespace telvaris::service {

// Calls sodium_init once; false when libsodium cannot be used.
bool initialisePasswordHashing();

// The encoded hash with its salt and parameters; empty when hashing failed (out of memory).
std::string hashPassword(std::string_view password);
// True when `password` is the one `hash` was made from.
bool verifyPassword(const std::string& hash, std::string_view password);

// A random token of `bytes` bytes in hexadecimal, and the hexadecimal BLAKE2b digest that is
// stored instead of it.
std::string randomToken(size_t bytes = 32);
std::string tokenDigest(std::string_view token);

} // namespace telvaris::service
