#pragma once
// The serial port component: one port, its line settings as properties, open and close,
// byte-wise reads and writes, the DTR and RTS lines, and failures reported by the owner's
// choice (a dialog, OnError, or nothing). Its event thread (TEventThread) turns port events
// into the events below, which always run on the UI thread.
//
// Threads: every operation is for the UI thread, except that the event thread calls
// ReadByte in rxMessage mode (the owner then only writes). The flags the two threads share
// are single atomics; the close handshake is Closing and ThreadWaiting. Errors found on
// the event thread are reported through a hand-over, so ErrorCode, the dialogs and OnError
// only ever run on the UI thread.
//
// Time: every time-out the component measures (a stalled write, the close's waits for the
// event thread and for queued output) runs on the application's clock, as its timers do.

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "serial/LineSettings.h"
#include "serial/MessageFramer.h"
#include "serial/PortDirectory.h"
#include "serial/PosixPort.h"
#include "serial/SysCalls.h"

namespace serial {

enum eParity : std::uint8_t { paNone, PaOdd, paEven, paMark, paSpace };
enum eDataBits : std::uint8_t { d7bit, d8bit };
enum eStopBits : std::uint8_t { st1bit, st2bit };
enum eFlowControl : std::uint8_t { fcNone, fcRTS_CTS, fcDTR_DSR, fcXON_XOF };
enum eOpModes : std::uint8_t { rxNormal, rxMessage };
enum eNotifyErr : std::uint8_t { neDialog, neEvent, neNone };
enum eModemInSignal : std::uint8_t { msCTS, msDSR, msRLSD };
using sPorts = std::uint16_t;

class TSerial;
class TEventThread;

using TNotifyEvent = std::function<void(TSerial& sender)>;
using TRxMessageEvent = std::function<void(TSerial& sender, const ByteString& rxMessage)>;
using TSignalChangeEvent =
    std::function<void(TSerial& sender, eModemInSignal signal, bool signalState)>;
using TWriteCompletedEvent = std::function<void()>;

class TSerial {
public:
    static constexpr std::array<std::int32_t, 15> ValidBaudrates = {
        110,   300,   600,   1200,  2400,   4800,   9600,  14400,
        19200, 38400, 56000, 57600, 115200, 128000, 256000};
    // The error code that means "still under way": recorded, never reported.
    static constexpr int PendingCode = EAGAIN;

    TSerial(platform::Application& app, platform::Dialogs& dialogs,
            PortDirectory& directory = PortDirectory::System(),
            SysCalls& sys = SysCalls::Default());
    ~TSerial();
    TSerial(const TSerial&) = delete;
    TSerial& operator=(const TSerial&) = delete;

    sPorts Port() const { return port_; }
    void SetPort(sPorts value);
    std::int32_t Baudrate() const { return baudrate_; }
    void SetBaudrate(std::int32_t value);
    eParity Parity() const { return parity_; }
    void SetParity(eParity value);
    eDataBits DataBits() const { return dataBits_; }
    void SetDataBits(eDataBits value);
    eStopBits StopBits() const { return stopBits_; }
    void SetStopBits(eStopBits value);
    std::uint16_t RxQueueSize() const { return rxQueueSize_; }
    void SetRxQueueSize(std::uint16_t value);
    std::uint16_t TxQueueSize() const { return txQueueSize_; }
    void SetTxQueueSize(std::uint16_t value);
    eFlowControl FlowMode() const { return flowMode_; }
    void SetFlowMode(eFlowControl value);
    bool CheckParity() const { return checkParity_; }
    void SetCheckParity(bool value);
    std::int32_t RxWaiting();
    // The driver's output queue and the bytes not yet handed to it.
    std::int32_t TxWaiting();
    eOpModes RxEventMode() const { return rxEventMode_.load(); }
    void SetRxEventMode(eOpModes value) { rxEventMode_ = value; }
    std::uint8_t MessageStartChar() const { return messageStartChar_.load(); }
    void SetMessageStartChar(std::uint8_t value) { messageStartChar_ = value; }
    std::uint8_t MessageEndChar() const { return messageEndChar_.load(); }
    void SetMessageEndChar(std::uint8_t value) { messageEndChar_ = value; }
    std::uint16_t MessageAppendCount() const { return messageAppendCount_.load(); }
    void SetMessageAppendCount(std::uint16_t value) { messageAppendCount_ = value; }
    eNotifyErr NotifyErrors() const { return notifyErrors_; }
    void SetNotifyErrors(eNotifyErr value) { notifyErrors_ = value; }
    std::int32_t ErrorCode() const { return errorCode_; }
    bool WaitOnTxFull() const { return waitOnTxFull_; }
    void SetWaitOnTxFull(bool value) { waitOnTxFull_ = value; }
    std::uint32_t Timeout() const { return timeout_; }
    void SetTimeout(std::uint32_t value);
    bool WaitTxComplete() const { return waitTxComplete_; }
    void SetWaitTxComplete(bool value) { waitTxComplete_ = value; }

    TNotifyEvent OnRxData;
    TNotifyEvent OnTxEmpty;
    TRxMessageEvent OnMessage;
    TNotifyEvent OnError;
    TNotifyEvent OnBreak;
    TNotifyEvent OnRing;
    TSignalChangeEvent OnSignalChange;
    // Declared for owners that set it; nothing raises it.
    TWriteCompletedEvent OnWriteCompleted;

    bool Active() const { return active_.load(); }
    void SetActive(bool value);

    // 1 and the next received byte in b, or 0 at once when nothing is queued (b unchanged).
    std::int32_t ReadByte(std::uint8_t& b);
    // Queues b for the port. Queued bytes go to the driver in whole runs (a command, a
    // 256-byte block): at Flush, when a run is full, when the UI thread gets back to its
    // event loop, and at a close; always in the order they were given. A USB adapter sends
    // every write() as its own packet, so one call per byte would cost one packet per byte.
    void WriteByte(std::uint8_t b);
    // Hands every queued byte to the driver now. Whoever waits for the module's reply
    // calls it first: the module answers only what it has received. While the driver's
    // queue is full it keeps the window alive, for at most Timeout ms; a port that takes
    // nothing for that long fails the operation (ETIMEDOUT).
    void Flush();
    // Signal 0 = RTS, 1 = DTR; the port's answer is ignored.
    void SetSignal(std::uint8_t signal, bool state);

    // Reporting by NotifyErrors. Codes of 1 and more are errno values.
    void ReportSystemError(int code);
    void ReportError(int code);
    void ShowErrorMessage(int code);
    // The text for a code: the system's for errno values, ErrorTexts for the component's own.
    static std::string ErrorText(int code);

    // The record the last open handed to the port.
    const LineSettings& PortSettings() const { return portSettings_; }
    // The device the port number names, empty when none.
    std::string DevicePath() const;

    // Framing state; the UI thread runs it, in the event thread's hand-over of a batch.
    const MessageFramer& Framing() const { return framer_; }

    // Closes that gave up waiting for the event thread to leave its turn and left the
    // descriptor to it; for tests, which expect none.
    int ThreadWaitsGivenUp() const { return threadWaitsGivenUp_; }

private:
    friend class TEventThread;

    // UI thread, in the event thread's hand-over: a batch of bytes received in message
    // mode. They are framed while the mode stays rxMessage and OnMessage is set, asked
    // before every byte, so that a switch to normal mode (by OnMessage) applies to the
    // rest of the batch; what is left waits in rxTaken_, and OnRxData hears of it in
    // normal mode.
    void TakeReceived(const std::uint8_t* bytes, int count);
    // How many more bytes rxTaken_ may hold.
    int RxTakenRoom();
    // Event thread, after its hand-over of a batch: whole milliseconds the rest of the
    // frame under way takes on the line, at most MaxLingerMs; 0 outside a frame or when
    // less than a millisecond is left, which is then waited for byte by byte.
    int FrameRestMs() const;
    static constexpr int MaxLingerMs = 4;
    // Bound of rxTaken_: bytes beyond it stay in the driver, whose queue has a bound too.
    static constexpr int MaxTakenBytes = 16384;
    void Reopen();
    void Open();
    void Close();
    // The refusal of the settings by the port, 0 when taken (or not open).
    int ApplyPortSettings();
    // Runs fn on the UI thread: at once there, through a hand-over from the event thread.
    void OnUiThread(const std::function<void()>& fn);
    // UI thread: runs handed-over calls until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
    // Keeps events flowing while the driver's output queue is full, until it has room, the
    // port is closed or `until` has passed (false: no room in time). On the UI thread it
    // blocks on the event loop; once the application has ended it ends the waiting
    // operation through a silent abort.
    bool WaitForRoom(platform::Clock::TimePoint until);
    // UI thread: one event, waited for until one comes, the port has room or timeoutMs has
    // passed on the application's clock.
    void WaitForRoomStep(int timeoutMs);
    // Writes the queued outgoing bytes in order until none is left.
    void DrainOutgoing();
    // A device that is gone (unplugged): closed at once, reporting nothing more.
    void CloseLostDevice();
    // UI thread: the port watches the modem lines while a handler listens to them.
    void WatchLinesIfHeard();
    // Hands the port and its thread to the retired list and puts fresh ones in their place.
    void RetirePort();
    // Joins retired threads that have finished.
    void ReapRetired();

    platform::Application& app_;
    platform::Clock& clock_;
    platform::Dialogs& dialogs_;
    PortDirectory& directory_;
    SysCalls& sys_;
    std::unique_ptr<PosixPort> portLayer_;

    sPorts port_ = 1;
    std::int32_t baudrate_ = 9600;
    eParity parity_ = paNone;
    eDataBits dataBits_ = d7bit;
    eStopBits stopBits_ = st1bit;
    std::uint16_t rxQueueSize_ = 1024;
    std::uint16_t txQueueSize_ = 1024;
    eFlowControl flowMode_ = fcNone;
    bool checkParity_ = true;
    std::atomic<eOpModes> rxEventMode_{rxNormal};
    std::atomic<std::uint8_t> messageStartChar_{2};
    std::atomic<std::uint8_t> messageEndChar_{3};
    std::atomic<std::uint16_t> messageAppendCount_{0};
    eNotifyErr notifyErrors_ = neDialog;
    std::int32_t errorCode_ = 0;
    bool waitOnTxFull_ = true;
    std::uint32_t timeout_ = 10000;
    bool waitTxComplete_ = true;

    std::atomic<bool> active_{false};
    LineSettings portSettings_;
    // The device is gone (hung up, unplugged): it was reported once; later failures of the
    // same open are only recorded.
    bool deviceLost_ = false;

    // Shared with the event thread.
    std::atomic<bool> Closing{false};
    std::atomic<bool> ThreadWaiting{false};
    std::atomic<bool> CtsOn{false};
    std::atomic<bool> DsrOn{false};
    std::atomic<bool> RlsdOn{false};
    MessageFramer framer_;
    // Bytes the event thread took from the driver that nobody has had yet, oldest first.
    // To the owner they are still queued: ReadByte takes them first, RxWaiting counts
    // them. A close discards them with the driver's queue.
    std::mutex rxTakenMutex_;
    // Line time of one byte with the settings of the last open (start, data, parity and
    // stop bits), for the event thread.
    std::atomic<int> rxByteMicros_{1042};
    // Bytes the frame under way still needs, as the last batch left it (0: none under way).
    std::atomic<int> frameRestBytes_{0};
    std::deque<std::uint8_t> rxTaken_;

    std::unique_ptr<TEventThread> EventThread;
    struct RetiredPort {
        std::unique_ptr<PosixPort> Port;
        std::unique_ptr<TEventThread> Thread;
    };
    std::vector<RetiredPort> retired_;
    int threadWaitsGivenUp_ = 0;

    // Bytes of WriteByte calls not yet written, oldest first. A flush that waits for room
    // runs events, and a handler among them may write too: its bytes queue up behind the
    // waiting ones, and every flush writes from the front, so the order holds whichever
    // call writes them.
    std::deque<std::uint8_t> outgoing_;
    int writeDepth_ = 0;
    // The largest run handed to the driver in one write().
    static constexpr std::size_t RunBytes = 4096;
    // A flush is posted to the event loop for queued bytes that nobody waits for; the
    // token tells a posted flush that the component is gone.
    bool flushPosted_ = false;
    // Set while a close writes what is queued: nothing waits for room then.
    bool flushWithoutWait_ = false;
    std::shared_ptr<TSerial*> aliveToken_ = std::make_shared<TSerial*>(this);
};

}  // namespace serial
