#pragma once
// Where a request's response body goes. The memory buffer is built in; texture and
// bundle-cache targets implement the same interface.
//
// The transfer calls OnResponseStart, OnData and OnTransferEnd on its own thread (never the
// main thread), in that order, for the final response only: the bodies of redirects that are
// followed never reach the handler. Text/Data are read on the main thread once the request has
// completed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class IDownloadHandler {
public:
    virtual ~IDownloadHandler() = default;

    // The final response's headers have arrived. contentLength is -1 when unknown.
    virtual void OnResponseStart(long status, std::int64_t contentLength) {
        (void)status;
        (void)contentLength;
    }
    // A piece of the body. False stops the transfer; the request then fails as a transport
    // error with FailureText().
    virtual bool OnData(const std::uint8_t* data, std::size_t size) = 0;
    // Once, after the last piece; received is false when the transfer failed, timed out or was
    // aborted. False fails a received transfer with FailureText() (a check or a file write
    // that did not work).
    virtual bool OnTransferEnd(bool received) {
        (void)received;
        return true;
    }
    // Why OnData or OnTransferEnd said false.
    virtual std::string FailureText() const { return "download handler failed"; }

    // The body as text and as bytes, where the handler keeps it; empty otherwise.
    virtual std::string Text() const { return {}; }
    virtual const std::vector<std::uint8_t>& Data() const;
};

// Keeps the body in memory, optionally up to a size.
class DownloadHandlerBuffer : public IDownloadHandler {
public:
    // maxBytes 0: no limit. A larger body fails the request.
    explicit DownloadHandlerBuffer(std::size_t maxBytes = 0) : maxBytes_(maxBytes) {}

    void OnResponseStart(long status, std::int64_t contentLength) override;
    bool OnData(const std::uint8_t* data, std::size_t size) override;
    std::string FailureText() const override;

    std::string Text() const override { return std::string(data_.begin(), data_.end()); }
    const std::vector<std::uint8_t>& Data() const override { return data_; }

private:
    std::size_t maxBytes_;
    std::vector<std::uint8_t> data_;
};

}  // namespace engine
