/*
 * Hashes and verifies passwords in libsodium's Argon2id string format, and makes random
 * hexadecimal tokens and their unkeyed BLAKE2b digests. Hashing and verifying both pass through
 * one process-wide gate that lets at most one hash per hardware thread run at once; further
 * callers block until a slot frees. GatePass ties entering and leaving the gate to a scope, so
 * every return path gives its slot back. initialisePasswordHashing has to succeed before the rest
 * is used, as libsodium requires sodium_init first.
 */
#include "PasswordHash.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace telvaris::service {

namespace {

// Argon2id with 2 passes over 32 MiB: about a tenth of a second here, well under the half
// second a login may take, and costly enough for a guesser.
constexpr unsigned long long OpsLimit = 2;
constexpr size_t MemLimit = 32u * 1024 * 1024;

// Hashes running at once: one per core.
class HashGate {
public:
    // hardware_concurrency may report 0 when unknown; the floor of 1 keeps the gate from starting
    // closed.
    HashGate() : m_free(std::max(1u, std::thread::hardware_concurrency())) {}
    void enter()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_free > 0; });
        --m_free;
    }
    void leave()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_free;
        }
        // Notified after unlocking; one freed slot can admit only one waiter, so notify_one is
        // enough.
        m_changed.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_free;
};

HashGate& gate()
{
    // Constructed on first use, with thread-safe initialisation, and shared by hashing and
    // verifying.
    static HashGate shared;
    return shared;
}

struct GatePass {
    GatePass() { gate().enter(); }
    ~GatePass() { gate().leave(); }
};

std::string hex(const unsigned char* bytes, size_t size)
{
    // sodium_bin2hex writes a terminating NUL, so 32 bytes need 65 characters; pop_back leaves the
    // 64 hex digits.
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    text.pop_back();
    return text;
}

} // namespace

bool initialisePasswordHashing()
{
    // Static, so sodium_init runs once and later calls return the first result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string hashPassword(std::string_view password)
{
    char hash[crypto_pwhash_STRBYTES];
    GatePass pass;
    if (crypto_pwhash_str(hash, password.data(), password.size(), OpsLimit, MemLimit) != 0)
        return {};
    return hash;
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    // A stored hash must fit with its NUL in crypto_pwhash_STRBYTES; an empty or overlong one is
    // refused without taking a gate slot.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    GatePass pass;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string randomToken(size_t bytes)
{
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string tokenDigest(std::string_view token)
{
    unsigned char digest[crypto_generichash_BYTES];
    // No key is given, so the same token always yields the same digest and a stored digest can be
    // found again from the token.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return hex(digest, sizeof digest);
}

} // namespace telvaris::service
