// Pseudo-terminal pairs and a scripted sensor on the master side, for the
// transport tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

// A pseudo-terminal pair. The port under test opens SlavePath(); the test
// keeps a raw slave descriptor of its own so that the master never sees the
// line hang up between the transport's opens.
class TPty {
public:
    TPty();
    ~TPty();
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    int Master() const { return fMaster; }
    const std::string& SlavePath() const { return fSlavePath; }
    // Closes the master: the slave side hangs up.
    void HangUp();
    // Bytes the master can read right now, without waiting.
    std::vector<std::uint8_t> Pending() const;
    void Write(const std::vector<std::uint8_t>& aBytes) const;

private:
    std::atomic<int> fMaster{-1};
    int fSlave = -1;
    std::string fSlavePath;
};

// One step of a scripted answer: wait fAfterMs (from the end of the request,
// then from the previous step), then write fBytes, or hang up.
struct TStep {
    int fAfterMs = 0;
    std::vector<std::uint8_t> fBytes;
    bool fHangUp = false;
};

// A sensor that reads one request of a known size and answers with timed
// steps, on its own thread.
class TScriptedPeer {
public:
    TScriptedPeer(TPty& aPty, std::size_t aRequestSize, std::vector<TStep> aSteps);
    ~TScriptedPeer();  // waits for the script
    TScriptedPeer(const TScriptedPeer&) = delete;
    TScriptedPeer& operator=(const TScriptedPeer&) = delete;

    // True once the whole request has arrived (waits up to aTimeoutMs).
    bool WaitRequest(int aTimeoutMs);
    // Waits for the script to end and returns the request bytes it read.
    std::vector<std::uint8_t> Finish();

private:
    void Run(std::size_t aRequestSize, std::vector<TStep> aSteps);

    TPty& fPty;
    std::vector<std::uint8_t> fRequest;
    std::promise<void> fRequestArrived;
    std::shared_future<void> fRequestFuture;
    std::thread fThread;
};

// A sensor that answers every request of aRequestSize bytes at once with
// aAnswer until the master hangs up or Stop() is called.
class TEchoPeer {
public:
    TEchoPeer(TPty& aPty, std::size_t aRequestSize, std::vector<std::uint8_t> aAnswer);
    ~TEchoPeer();  // stops
    void Stop();
    int Served() const { return fServed; }

private:
    TPty& fPty;
    std::atomic<bool> fStop{false};
    std::atomic<int> fServed{0};
    std::thread fThread;
};

// Reads exactly aCount bytes from aFd within aTimeoutMs; false on timeout,
// error or hang-up.
bool ReadExactly(int aFd, std::uint8_t* aData, std::size_t aCount, int aTimeoutMs);
