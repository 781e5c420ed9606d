// test_fifo.h: named pipes for the tests of readers that must never wait on
// one. A scoped_fifo makes the pipe and watches it: should the code under
// test still be waiting on it after the deadline (in an open, or in a read),
// the watchdog opens the pipe's both ends, which lets that open or read go
// on, and notes that it had to, so that a test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace jxtest {

class scoped_fifo {
public:
    explicit scoped_fifo(std::string path, std::chrono::seconds deadline = std::chrono::seconds(30))
        : path_(std::move(path)), made_(mkfifo(path_.c_str(), 0600) == 0)
    {
        if (made_)
            watchdog_ = std::thread([this, deadline] { Watch(deadline); });
    }

    ~scoped_fifo()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (watchdog_.joinable())
            watchdog_.join();
    }

    scoped_fifo(const scoped_fifo&) = delete;
    scoped_fifo& operator=(const scoped_fifo&) = delete;

    bool made() const { return made_; }
    // True when something still waited on the pipe after the deadline.
    bool waited_on() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waited_on_;
    }

private:
    void Watch(std::chrono::seconds deadline)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, deadline, [this] { return done_; }))
            return;
        waited_on_ = true;
        // Opening both ends at once never waits; it ends a waiting open, and
        // closing again gives a waiting read its end of file. Repeated, for
        // code that opens the pipe again.
        while (!done_) {
            const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
        }
    }

    std::string path_;
    bool made_ = false;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool waited_on_ = false;
    std::thread watchdog_;
};

}  // namespace jxtest
