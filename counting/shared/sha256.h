// SHA-256 (FIPS 180-4), for the digests that tie a split's record, its
// parts and their results together. It guards against mistakes (a part
// swapped, results of another split), not against forgery.
#ifndef SUDOKU_SHA256_H
#define SUDOKU_SHA256_H

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace sudoku::counting {

class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent.
    std::string hex_digest();

private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes so far
};

std::string sha256_hex(std::string_view bytes);

// The same digest, computed on a thread of its own while the caller goes on
// making the bytes: the text is handed over in chunks of a megabyte, at
// most four waiting. A split of a hundred thousand parts hashes some 17 MB.
// Where no thread can be started, it hashes in the caller's.
class BackgroundSha256 {
public:
    BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;
    ~BackgroundSha256();

    void update(std::string_view bytes);
    // Waits for the thread to hash everything handed over; the object is
    // spent.
    std::string hex_digest();

private:
    void hand_over();
    void finish();
    void run();

    Sha256 digest_;
    std::string pending_;
    std::deque<std::string> queue_;
    std::mutex mutex_;
    std::condition_variable ready_;  // a chunk waits, or the end
    std::condition_variable room_;   // the queue has room
    bool done_ = false;
    bool joined_ = false;  // the thread is joined, or none was started
    std::thread worker_;
};

}  // namespace sudoku::counting

#endif  // SUDOKU_SHA256_H
