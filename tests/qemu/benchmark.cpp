#include "tests/qemu/benchmark.h"

#include <fcntl.h>
#include <poll.h>
#include <scsi/sg.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/image_buffers.h"
#include "config/load_configuration.h"
#include "config/main_image.h"
#include "config/update_config.h"
#include "drive/commands.h"
#include "drive/discovery.h"
#include "record/record_folder.h"
#include "record/run_log.h"
#include "record/support_log.h"
#include "scsi/aspi_transport.h"
#include "scsi/command_run.h"
#include "scsi/command_trace.h"
#include "scsi/drive_entry.h"
#include "scsi/exec_scsi_command.h"
#include "tests/qemu/probe_report.h"

extern char** environ;

namespace {

// Per-command figures: this many rounds of each loop, the loops taken in turn.
constexpr int kCommandRounds = 21;
constexpr int kCommandsPerRound = 1000;
constexpr int kDownloadRounds = 11;
constexpr uint32_t kImageSize = 2 * 1024 * 1024;
constexpr uint32_t kChunk = 8192;
// WRITE BUFFER mode 2 (data): scsi_debug takes the bytes and raises no unit attention,
// so every chunk reaches the drive the same way in both programs.
constexpr uint8_t kDataMode = 2;
// Where the image file is written, and its name, for sg_write_buffer and the program.
constexpr char kImageFolder[] = "/tmp";
constexpr char kImageName[] = "benchmark.img";
// Where the logged loops and downloads write their support logs, and the records' folder
// of the logged download process.
constexpr char kLogTemplate[] = "/tmp/zvfirm-benchmark-XXXXXX.log";
constexpr char kRecordFolder[] = "/tmp/zvfirm-benchmark-records";
// The driver byte's error part (its 0x08 only says that sense data came back).
constexpr uint16_t kDriverErrorMask = 0x07;

struct Spread {
    double median, low, high;  // microseconds, or milliseconds for downloads
};

// A round that failed gives a negative figure and is left out of every spread and ratio.
Spread SpreadOf(std::vector<double> figures) {
    std::erase_if(figures, [](double figure) { return figure < 0; });
    if (figures.empty()) return {NAN, NAN, NAN};
    std::sort(figures.begin(), figures.end());
    return {figures[figures.size() / 2], figures.front(), figures.back()};
}

// Rounds of several loops taken in turn (round 1 of each loop, then round 2 of each...), so
// that whatever slows the guest for a while (the emulator, the host's other work) weighs on
// every loop alike instead of on whichever happened to run then. Returns each loop's
// figures, one per round.
std::vector<std::vector<double>> InTurn(const std::vector<std::function<double()>>& loops,
                                        int rounds) {
    std::vector<std::vector<double>> figures(loops.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t loop = 0; loop < loops.size(); ++loop) figures[loop].push_back(loops[loop]());
    return figures;
}

// A loop against a base loop measured in the same rounds: the median of the ratios round by
// round, with the lowest and the highest.
Spread RatioOf(const std::vector<double>& measured, const std::vector<double>& base) {
    std::vector<double> ratios;
    for (size_t round = 0; round < measured.size() && round < base.size(); ++round)
        if (base[round] > 0 && measured[round] >= 0)
            ratios.push_back(measured[round] / base[round]);
    return SpreadOf(ratios);
}

int64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void Print(const char* what, const Spread& spread, const char* unit = "us per command") {
    std::printf("BENCH: %-52s median %9.1f %s (rounds %.1f to %.1f)\n", what, spread.median, unit,
                spread.low, spread.high);
}

void PrintRatio(const char* what, const std::vector<double>& measured,
                const std::vector<double>& base) {
    const Spread ratio = RatioOf(measured, base);
    std::printf("BENCH: %-52s %.2fx (median of the rounds' ratios; from %.2fx to %.2fx)\n", what,
                ratio.median, ratio.low, ratio.high);
}

bool WriteDebugParameter(const char* name, const char* value) {
    const std::string path = std::string("/sys/bus/pseudo/drivers/scsi_debug/") + name;
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fputs(value, file) >= 0;
    return std::fclose(file) == 0 && written;
}

// What a bare loop sends: TEST UNIT READY, or 8 KiB WRITE BUFFER chunks taken from the
// image one after the other (from the image's own buffer, as the program sends them).
struct BareCommand {
    const uint8_t* image;  // null: TEST UNIT READY
    const char* name;      // for a failure line
};

// One round of `kCommandsPerRound` commands on a descriptor opened once, each by `send`
// from a header built afresh, as a program would; microseconds per command, or -1 when a
// command failed (the round is then left out rather than divided by commands never sent).
double BareRound(int fd, bool (*send)(int fd, sg_io_hdr_t& header), const BareCommand& command) {
    const int64_t start = NowUs();
    for (int i = 0; i < kCommandsPerRound; ++i) {
        unsigned char cdb[10] = {};
        unsigned char sense[32];
        sg_io_hdr_t header{};
        header.interface_id = 'S';
        header.dxfer_direction = SG_DXFER_NONE;
        header.cmd_len = 6;
        if (command.image != nullptr) {
            const uint32_t offset = (static_cast<uint32_t>(i) * kChunk) % kImageSize;
            cdb[0] = 0x3B;
            cdb[1] = kDataMode;
            cdb[3] = static_cast<unsigned char>(offset >> 16);
            cdb[4] = static_cast<unsigned char>(offset >> 8);
            cdb[5] = static_cast<unsigned char>(offset);
            cdb[6] = static_cast<unsigned char>(kChunk >> 16);
            cdb[7] = static_cast<unsigned char>(kChunk >> 8);
            cdb[8] = static_cast<unsigned char>(kChunk);
            header.cmd_len = 10;
            header.dxfer_direction = SG_DXFER_TO_DEV;
            header.dxfer_len = kChunk;
            header.dxferp = const_cast<uint8_t*>(command.image + offset);
        }
        header.cmdp = cdb;
        header.mx_sb_len = sizeof sense;
        header.sbp = sense;
        header.timeout = 10000;
        // The drive's answer to TEST UNIT READY may be a CHECK CONDITION (it was carried
        // out all the same); a chunk must be taken.
        const bool answered = send(fd, header) && header.host_status == 0 &&
                              (header.driver_status & kDriverErrorMask) == 0;
        if (!answered || (command.image != nullptr && header.status != 0)) {
            std::printf(
                "BENCH: a command of the %s loop failed (errno %d, status %u); round "
                "left out\n",
                command.name, errno, header.status);
            return -1;
        }
    }
    return static_cast<double>(NowUs() - start) / kCommandsPerRound;
}

// Through SG_IO: the least a program can do.
bool SendRaw(int fd, sg_io_hdr_t& header) { return ioctl(fd, SG_IO, &header) == 0; }

// Through the generic node's own interface, write() then read(): what a path that never
// sends a command twice under a signal pays at least (SG_IO may re-send it), so the
// pass-through figure is read against this floor as well as the raw loop. The descriptor
// does not block, so read() may find no answer yet: then poll() waits for it, as the
// program does, instead of the command counting as done unanswered.
bool SendWriteRead(int fd, sg_io_hdr_t& header) {
    if (write(fd, &header, sizeof header) < 0) return false;
    for (;;) {
        if (read(fd, &header, sizeof header) >= 0) return true;
        if (errno != EAGAIN && errno != EINTR) return false;
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, -1) < 0 && errno != EINTR) return false;
    }
}

// What reading the steady clock costs, per read: the support log reads it twice per
// command. Where the kernel's clock source cannot be read from user space (no vDSO read),
// every read is a system call.
Spread ClockRead() {
    std::vector<double> rounds;
    for (int round = 0; round < kCommandRounds; ++round) {
        const int64_t start = NowUs();
        // A call into the C library (or the vDSO) that the compiler cannot leave out.
        for (int i = 0; i < kCommandsPerRound; ++i)
            static_cast<void>(std::chrono::steady_clock::now());
        rounds.push_back(static_cast<double>(NowUs() - start) / kCommandsPerRound);
    }
    return SpreadOf(rounds);
}

// The kernel's clock source, as the guest's kernel chose it.
std::string ClockSource() {
    std::string name;
    if (FILE* file =
            std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, file) != nullptr) name = line;
        std::fclose(file);
    }
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name.empty() ? "unknown" : name;
}

// One round trip between two threads through a mutex and condition variables: what an
// ASPI request costs on top of the command when a request thread has to collect it.
Spread HandOver() {
    std::mutex mutex;
    std::condition_variable toWorker, toCaller;
    int turn = 0;  // 0 caller, 1 worker, 2 stop
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            toWorker.wait(lock, [&] { return turn != 0; });
            if (turn == 2) return;
            turn = 0;
            toCaller.notify_one();
        }
    });
    std::vector<double> rounds;
    for (int round = 0; round < kCommandRounds; ++round) {
        const int64_t start = NowUs();
        for (int i = 0; i < kCommandsPerRound; ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            turn = 1;
            toWorker.notify_one();
            toCaller.wait(lock, [&] { return turn == 0; });
        }
        rounds.push_back(static_cast<double>(NowUs() - start) / kCommandsPerRound);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        turn = 2;
    }
    toWorker.notify_one();
    worker.join();
    return SpreadOf(rounds);
}

// One round through the transport `passThrough` names, in the caller's run of commands:
// TEST UNIT READY, or 8 KiB WRITE BUFFER chunks of `image` when it is given.
double ProgramRound(const DriveEntry& entry, uint8_t passThrough, const uint8_t* image) {
    UsePassThrough = passThrough;
    const int64_t start = NowUs();
    for (int i = 0; i < kCommandsPerRound; ++i) {
        ScsiResult result = kScsiOk;
        if (image == nullptr) {
            result = TestUnitReady(entry);
        } else {
            const uint32_t offset = (static_cast<uint32_t>(i) * kChunk) % kImageSize;
            result = WriteBuffer(entry, image + offset, kChunk, offset, kDataMode, 0);
        }
        // As in the bare loops: TEST UNIT READY may be answered with sense data.
        const bool answered = result == kScsiOk || (image == nullptr && result == kScsiTargetError);
        if (!answered) {
            std::printf("BENCH: a command of the program's loop failed (%d); round left out\n",
                        result);
            return -1;
        }
    }
    return static_cast<double>(NowUs() - start) / kCommandsPerRound;
}

// The chunk round through the pass-through transport with the support log on, as in an
// update: every command's line kept and written to a new file by the log, whose header is
// written before the round, as a run writes it before its first command. The round ends
// with its last command, as a transfer does: the lines still kept then are written by the
// log's own thread while a drive programs its flash, so they are written out after it.
// A trace that keeps nothing: what the hook alone costs a command (its two clock reads and
// the call), apart from what the support log does with the command.
class EmptyTrace final : public CommandTrace {
public:
    void Ended(const TracedCommand&) override {}
};

double EmptyTraceRound(const DriveEntry& entry, const uint8_t* image) {
    EmptyTrace trace;
    InstallCommandTrace(&trace);
    const double round = ProgramRound(entry, 1, image);
    InstallCommandTrace(nullptr);
    return round;
}

// How long writing out the lines left at the end of each logged round took, in
// microseconds per command of the round.
std::vector<double> loggedRoundFlushes;

double LoggedProgramRound(const DriveEntry& entry, const uint8_t* image) {
    char path[sizeof kLogTemplate];
    std::memcpy(path, kLogTemplate, sizeof path);
    const int fd = mkstemps(path, 4);
    if (fd < 0) {
        std::printf("BENCH: no file for the support log; round left out\n");
        return -1;
    }
    unlink(path);
    SupportLog log(fd, true, path, true);
    log.Write("zvfirm support log\n");
    InstallCommandTrace(&log);
    const double round = ProgramRound(entry, 1, image);
    InstallCommandTrace(nullptr);
    const int64_t flushStart = NowUs();
    log.Flush();
    loggedRoundFlushes.push_back(static_cast<double>(NowUs() - flushStart) / kCommandsPerRound);
    if (round < 0) return -1;
    if (!log.Failure().empty()) {
        std::printf("BENCH: the support log could not be written; round left out\n");
        return -1;
    }
    return round;
}

// The whole download as the program sends it, in a process that is already running and has
// the drive open (the warm loop): one WRITE BUFFER per chunk; milliseconds.
double ProgramDownload(const DriveEntry& entry, uint8_t passThrough, const uint8_t* image) {
    UsePassThrough = passThrough;
    const int64_t start = NowUs();
    for (uint32_t offset = 0; offset < kImageSize; offset += kChunk)
        if (WriteBuffer(entry, image + offset, kChunk, offset, kDataMode, 0) != kScsiOk) return -1;
    return static_cast<double>(NowUs() - start) / 1000.0;
}

// A program run from its start to its end: milliseconds, or -1 when it did not start or
// did not end with status 0.
double WholeProcess(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Whatever a process prints goes nowhere: the guest's console is slow, and its status
    // alone tells whether it did its work.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&quiet, 1, 2);
    const int64_t start = NowUs();
    pid_t child = 0;
    int status = -1;
    const bool ran = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ) == 0 &&
                     waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    const int64_t end = NowUs();
    posix_spawn_file_actions_destroy(&quiet);
    return ran ? static_cast<double>(end - start) / 1000.0 : -1;
}

// The same download by sg_write_buffer, a whole process.
double ToolDownload(const char* tool, const char* node) {
    return WholeProcess({tool, "--mode", std::to_string(kDataMode),
                         "--bpw=" + std::to_string(kChunk),
                         std::string("--in=") + kImageFolder + "/" + kImageName, node});
}

// The program's download as a whole process: this executable started afresh with
// --download (RunDownloadProcess), which does what the program does from its start to the
// last chunk.
double ProgramProcessDownload(const std::string& self, const DriveEntry& entry, bool logged) {
    return WholeProcess({self, logged ? "--download-logged" : "--download",
                         std::string(1, entry.DriveLetter[0]), std::to_string(entry.Atapi)});
}

// What each whole process pays to start and end without downloading anything: the probe
// with --start, sg_write_buffer printing its version.
double ProgramProcessStart(const std::string& self) { return WholeProcess({self, "--start"}); }
// The probe's start, the image loaded as in the download, and its end (--load).
double ProgramProcessLoad(const std::string& self) { return WholeProcess({self, "--load"}); }
double ToolStart(const char* tool) { return WholeProcess({tool, "-V"}); }

// Round by round, a whole process less its own start and end: what its download costs.
std::vector<double> LessStart(const std::vector<double>& whole, const std::vector<double>& start) {
    std::vector<double> rest;
    for (size_t round = 0; round < whole.size() && round < start.size(); ++round)
        rest.push_back(whole[round] < 0 || start[round] < 0 ? -1 : whole[round] - start[round]);
    return rest;
}

std::string OwnPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

namespace {

// The image as the program loads it: its own buffer, read from the package's file, with the
// package folder the current directory, as when the program is started there. 0 when it is
// in Config.Image.
int LoadBenchmarkImage() {
    if (chdir(kImageFolder) != 0) return 2;
    std::memset(&Config, 0, sizeof Config);
    std::strcpy(Config.FirmwareFileName, kImageName);
    Config.FirmwareSize = kImageSize;
    Config.BufferSize = kChunk;
    return LoadMainImage(Config) == kConfigOk ? 0 : 3;
}

}  // namespace

int RunImageLoadProcess() {
    const int status = LoadBenchmarkImage();
    ReleaseMainImage();
    return status;
}

int RunDownloadProcess(char letter, uint8_t atapi, bool logged) {
    if (const int status = LoadBenchmarkImage(); status != 0) return status;

    UsePassThrough = 1;
    DriveEntry entry{};
    entry.DriveLetter[0] = letter;
    entry.Atapi = atapi;
    std::unique_ptr<RunLog> log;
    if (logged) {
        // The run's support log as an update opens it: a new file in the records' folder,
        // its header with the image's hash, the drive and its node.
        RecordFolder = kRecordFolder;
        DriveTable[0] = entry;
        DriveCount = 1;
        SelectedDrive = 0;
        log = std::make_unique<RunLog>(RunKind::Update);
        if (CurrentRunLogPath().empty()) return 5;
    }
    int status = 0;
    {
        // The update's commands go out as one run: the drive's node is opened once.
        const CommandRun run;
        for (uint32_t offset = 0; offset < Config.FirmwareSize; offset += Config.BufferSize)
            if (WriteBuffer(entry, Config.Image + offset, Config.BufferSize, offset, kDataMode,
                            0) != kScsiOk) {
                status = 4;
                break;
            }
    }
    if (log != nullptr) log->SetOutcome(status == 0 ? RunOutcome::Completed : RunOutcome::Failed);
    log.reset();
    ReleaseMainImage();
    return status;
}

void RunBenchmark(const char* genericNode, const char* sgWriteBuffer) {
    std::printf(
        "== benchmark against scsi_debug with no response delay (%d rounds of %d commands per "
        "loop, the loops in turn; %d rounds of 2 MiB in 8 KiB chunks)\n",
        kCommandRounds, kCommandsPerRound, kDownloadRounds);
    WriteDebugParameter("delay", "0");

    UsePassThrough = 1;
    std::memset(DriveTable, 0, sizeof DriveTable);
    if (DiscoverDrives() == 0) {
        std::printf("BENCH: no drive discovered on pass-through\n");
        return;
    }
    const DriveEntry passThrough = DriveTable[0];

    // The image in a buffer of the program's own image allocation, so that its chunks leave
    // as they do in an update; the file holds the same bytes for both whole processes.
    uint8_t* const image = AllocateImageBuffer(kImageSize);
    if (image == nullptr) {
        std::printf("BENCH: no memory for the image\n");
        return;
    }
    for (uint32_t i = 0; i < kImageSize; ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
    const std::string imagePath = std::string(kImageFolder) + "/" + kImageName;
    if (FILE* file = std::fopen(imagePath.c_str(), "wb")) {
        std::fwrite(image, 1, kImageSize, file);
        std::fclose(file);
    }
    const std::string self = OwnPath();

    // Both transports are ready before anything is measured: the ASPI manager's request
    // threads exist for every loop alike (a process with threads pays a little more for
    // write() and read()), as they do in the program.
    DriveEntry aspiEntry{};
    bool aspiReady = false;
    UsePassThrough = 0;
    const bool aspiOpened = AspiOpen() == 1;
    if (aspiOpened) {
        std::memset(DriveTable, 0, sizeof DriveTable);
        aspiReady = DiscoverDrives() > 0;
        if (aspiReady) aspiEntry = DriveTable[0];
    }
    if (!aspiReady)
        std::printf("BENCH: the ASPI manager found no drive; its figures are left out\n");

    std::vector<std::vector<double>> perCommand;
    std::vector<std::vector<double>> perChunk;
    std::vector<std::vector<double>> download;
    size_t loggedChunk = 0;     // perChunk's loop with the support log on
    size_t loggedDownload = 0;  // download's process with the support log on
    {
        // The program's commands are sent as one run, as an update sends its commands: the
        // pass-through transport opens the drive's node once, the ASPI transport makes one
        // completion event.
        const CommandRun run;
        const int fd = open(genericNode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::printf("BENCH: %s does not open\n", genericNode);
            if (aspiOpened) AspiClose();
            std::free(image);
            return;
        }
        const BareCommand testUnitReady{nullptr, "TEST UNIT READY"};
        const BareCommand chunk{image, "WRITE BUFFER"};
        std::vector<std::function<double()>> commandLoops = {
            [&] { return BareRound(fd, SendRaw, testUnitReady); },
            [&] { return BareRound(fd, SendWriteRead, testUnitReady); },
            [&] { return ProgramRound(passThrough, 1, nullptr); },
        };
        if (aspiReady) commandLoops.push_back([&] { return ProgramRound(aspiEntry, 0, nullptr); });
        perCommand = InTurn(commandLoops, kCommandRounds);

        std::vector<std::function<double()>> chunkLoops = {
            [&] { return BareRound(fd, SendRaw, chunk); },
            [&] { return BareRound(fd, SendWriteRead, chunk); },
            [&] { return ProgramRound(passThrough, 1, image); },
        };
        if (aspiReady) chunkLoops.push_back([&] { return ProgramRound(aspiEntry, 0, image); });
        loggedChunk = chunkLoops.size();
        chunkLoops.push_back([&] { return LoggedProgramRound(passThrough, image); });
        chunkLoops.push_back([&] { return EmptyTraceRound(passThrough, image); });
        perChunk = InTurn(chunkLoops, kCommandRounds);
        close(fd);

        std::vector<std::function<double()>> downloads = {
            [&] { return ToolDownload(sgWriteBuffer, genericNode); },
            [&] { return ProgramProcessDownload(self, passThrough, false); },
            [&] { return ToolStart(sgWriteBuffer); },
            [&] { return ProgramProcessStart(self); },
            [&] { return ProgramProcessLoad(self); },
            [&] { return ProgramDownload(passThrough, 1, image); },
        };
        if (aspiReady) downloads.push_back([&] { return ProgramDownload(aspiEntry, 0, image); });
        loggedDownload = downloads.size();
        downloads.push_back([&] { return ProgramProcessDownload(self, passThrough, true); });
        download = InTurn(downloads, kDownloadRounds);
    }
    const Spread handOver = HandOver();
    const Spread clockRead = ClockRead();
    if (aspiOpened) AspiClose();
    std::free(image);

    const std::vector<double> none;
    Print("raw SG_IO loop, TEST UNIT READY, one descriptor", SpreadOf(perCommand[0]));
    Print("sg write() and read(), TEST UNIT READY, one descriptor", SpreadOf(perCommand[1]));
    Print("thread hand-over round trip (no command)", handOver);
    std::printf("BENCH: clock source: %s\n", ClockSource().c_str());
    Print("steady clock read (the support log takes two a command)", clockRead, "us per read");
    Print("pass-through transport, TEST UNIT READY", SpreadOf(perCommand[2]));
    if (aspiReady) Print("ASPI manager, TEST UNIT READY", SpreadOf(perCommand[3]));
    PrintRatio("pass-through / raw SG_IO", perCommand[2], perCommand[0]);
    PrintRatio("sg write() and read() / raw SG_IO", perCommand[1], perCommand[0]);
    PrintRatio("pass-through / sg write() and read()", perCommand[2], perCommand[1]);
    if (aspiReady) PrintRatio("ASPI / raw SG_IO", perCommand[3], perCommand[0]);

    Print("raw SG_IO loop, WRITE BUFFER 8 KiB", SpreadOf(perChunk[0]));
    Print("sg write() and read(), WRITE BUFFER 8 KiB", SpreadOf(perChunk[1]));
    Print("pass-through transport, WRITE BUFFER 8 KiB", SpreadOf(perChunk[2]));
    if (aspiReady) Print("ASPI manager, WRITE BUFFER 8 KiB", SpreadOf(perChunk[3]));
    PrintRatio("WRITE BUFFER 8 KiB pass-through / raw SG_IO", perChunk[2], perChunk[0]);
    PrintRatio("WRITE BUFFER 8 KiB pass-through / write() and read()", perChunk[2], perChunk[1]);
    if (aspiReady)
        PrintRatio("WRITE BUFFER 8 KiB ASPI / write() and read()", perChunk[3], perChunk[1]);
    Print("pass-through, WRITE BUFFER 8 KiB, support log on", SpreadOf(perChunk[loggedChunk]));
    PrintRatio("WRITE BUFFER 8 KiB pass-through, log on / write() and read()",
               perChunk[loggedChunk], perChunk[1]);
    PrintRatio("WRITE BUFFER 8 KiB pass-through: log on / log off", perChunk[loggedChunk],
               perChunk[2]);
    Print("support log: lines left at a round's end written out", SpreadOf(loggedRoundFlushes),
          "us per command of the round");
    Print("pass-through, WRITE BUFFER 8 KiB, a trace that keeps nothing",
          SpreadOf(perChunk[loggedChunk + 1]));
    PrintRatio("WRITE BUFFER 8 KiB pass-through: empty trace / log off", perChunk[loggedChunk + 1],
               perChunk[2]);

    const bool toolRan = std::none_of(download[0].begin(), download[0].end(),
                                      [](double figure) { return figure < 0; });
    const std::vector<double> programRest = LessStart(download[1], download[3]);
    const std::vector<double> toolRest = LessStart(download[0], download[2]);
    Print("2 MiB, the program's download (whole process)", SpreadOf(download[1]), "ms");
    Print("2 MiB, the program's download, support log on (whole process)",
          SpreadOf(download[loggedDownload]), "ms");
    Print("start and end only, the probe (--start)", SpreadOf(download[3]), "ms");
    Print("start, image load and end only, the probe (--load)", SpreadOf(download[4]), "ms");
    Print("2 MiB, pass-through (warm in-process loop)", SpreadOf(download[5]), "ms");
    if (aspiReady) Print("2 MiB, ASPI manager (warm in-process loop)", SpreadOf(download[6]), "ms");
    if (toolRan) {
        Print("2 MiB, sg_write_buffer --bpw=8192 (whole process)", SpreadOf(download[0]), "ms");
        Print("start and end only, sg_write_buffer -V", SpreadOf(download[2]), "ms");
        PrintRatio("2 MiB whole process: program / sg_write_buffer", download[1], download[0]);
        PrintRatio("2 MiB whole process, log on: program / sg_write_buffer",
                   download[loggedDownload], download[0]);
        PrintRatio("2 MiB whole process less start and end: program / tool", programRest, toolRest);
        PrintRatio("2 MiB warm pass-through loop / sg_write_buffer process", download[5],
                   download[0]);
        if (aspiReady)
            PrintRatio("2 MiB warm ASPI loop / sg_write_buffer process", download[6], download[0]);
    } else {
        std::printf("BENCH: sg_write_buffer (%s) did not run or failed\n", sgWriteBuffer);
    }
    WriteDebugParameter("delay", "1");
}
