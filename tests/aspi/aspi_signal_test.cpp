// Signals while the program waits for a slow command through the ASPI manager: the caller
// waits on its event as the program's transport does, and a signal (with an SA_RESTART
// handler and without) arrives again and again meanwhile. The command must reach the drive
// once and complete as it did. The simulated drive answers inside the process, so this
// covers the waits of the program and the manager, not the kernel's; the kernel's side is
// tested with a stand-in device (tests/platform/sg_io_signal_test.cpp) and under a real
// kernel.
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include "aspi/aspi_interface.h"
#include "aspi/aspi_manager.h"
#include "aspi/simulated_bus.h"
#include "platform/platform.h"
#include "sim/description.h"
#include "sim/sim_drive.h"
#include "tests/support/counted_signal.h"

namespace {

// The thread ids of this process.
std::set<std::string> Tasks() {
    std::set<std::string> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tasks.insert(entry.path().filename().string());
    return tasks;
}

// The blocked signals of one of this process's threads, bit n-1 for signal n.
uint64_t BlockedSignals(const std::string& task) {
    std::ifstream status("/proc/self/task/" + task + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    ADD_FAILURE() << "no SigBlk for thread " << task;
    return 0;
}

TEST(AspiSignalTest, ASignalDuringTheFinalChunkNeitherRepeatsNorFailsIt) {
    for (const int flags : {0, SA_RESTART}) {
        SCOPED_TRACE(flags == 0 ? "handler without SA_RESTART" : "handler with SA_RESTART");
        const test_support::CountedSignal handler(flags);

        sim::DriveDescription description;
        description.checkIdentity = false;
        description.finalChunkDelayMs = 300;
        const auto drive = std::make_shared<sim::Drive>(description);
        aspi::Manager manager(
            std::make_unique<aspi::SimulatedBus>(std::vector<std::shared_ptr<sim::Drive>>{drive}));
        const auto event = platform::Platform().Events->CreateAutoResetEvent();
        ASSERT_NE(event, nullptr);

        // The whole image in one final chunk: WRITE BUFFER, download microcode and save.
        uint8_t image[16] = {1, 2, 3, 4};
        SRB_ExecSCSICmd request{};
        request.SRB_Cmd = SC_EXEC_SCSI_CMD;
        request.SRB_Flags = SRB_DIR_OUT | SRB_EVENT_NOTIFY;
        request.SRB_BufLen = sizeof image;
        request.SRB_BufPointer = image;
        request.SRB_SenseLen = 14;
        request.SRB_CDBLen = 10;
        const uint8_t cdb[10] = {0x3B, 0x05, 0, 0, 0, 0, 0, 0, sizeof image, 0};
        std::copy(std::begin(cdb), std::end(cdb), request.CDBByte);
        request.SRB_PostProc = reinterpret_cast<void*>(event->NativeHandle());

        std::atomic<bool> done{false};
        const pthread_t waiter = pthread_self();
        std::thread signaller([&done, waiter] {
            while (!done.load()) {
                pthread_kill(waiter, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        });
        ASSERT_EQ(manager.Send(&request), SS_PENDING);
        const bool signalled = event->Wait(10000);
        done = true;
        signaller.join();

        EXPECT_TRUE(signalled);
        EXPECT_GT(handler.Taken(), 0);
        EXPECT_EQ(request.SRB_Status, SS_COMP);
        size_t writeBuffers = 0;
        for (const sim::LoggedCommand& command : drive->Log())
            if (command.cdb[0] == 0x3B) ++writeBuffers;
        EXPECT_EQ(writeBuffers, 1u);
    }
}

// The host's process-directed signals must reach the host's threads: a request thread that
// took one would end the host in the middle of a command however the host refuses them.
TEST(AspiSignalTest, TheRequestThreadBlocksTheSignalsThatEndAProgram) {
    sim::DriveDescription description;
    description.checkIdentity = false;
    description.finalChunkDelayMs = 500;
    const auto drive = std::make_shared<sim::Drive>(description);
    aspi::Manager manager(
        std::make_unique<aspi::SimulatedBus>(std::vector<std::shared_ptr<sim::Drive>>{drive}));

    // The test's own thread blocks nothing, whatever it was started with, so the request
    // thread inherits nothing.
    sigset_t none;
    sigemptyset(&none);
    sigset_t saved;
    pthread_sigmask(SIG_SETMASK, &none, &saved);
    // A thread checker starts a thread of its own with the first thread the process makes:
    // let it start before the threads are counted.
    std::thread([] {}).join();
    const std::set<std::string> before = Tasks();
    uint8_t image[16] = {1, 2, 3, 4};
    SRB_ExecSCSICmd request{};
    request.SRB_Cmd = SC_EXEC_SCSI_CMD;
    request.SRB_Flags = SRB_DIR_OUT;
    request.SRB_BufLen = sizeof image;
    request.SRB_BufPointer = image;
    request.SRB_SenseLen = 14;
    request.SRB_CDBLen = 10;
    const uint8_t cdb[10] = {0x3B, 0x05, 0, 0, 0, 0, 0, 0, sizeof image, 0};
    std::copy(std::begin(cdb), std::end(cdb), request.CDBByte);
    const uint32_t sent = manager.Send(&request);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ASSERT_EQ(sent, SS_PENDING);

    std::vector<std::string> started;
    for (const std::string& task : Tasks())
        if (before.count(task) == 0) started.push_back(task);
    ASSERT_EQ(started.size(), 1u) << "one request thread for the adapter";
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::atomic_ref<uint8_t>(request.SRB_Status).load() == SS_PENDING &&
           std::chrono::steady_clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(request.SRB_Status, SS_COMP);
    // Read once the thread has carried the request out: while it starts, the thread
    // library blocks everything for a moment.
    const uint64_t blocked = BlockedSignals(started.front());
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE, SIGUSR1}) {
        SCOPED_TRACE(signal);
        EXPECT_NE(blocked & (uint64_t{1} << (signal - 1)), 0u);
    }
    // A fault of the thread itself is never put off.
    EXPECT_EQ(blocked & (uint64_t{1} << (SIGSEGV - 1)), 0u);
}

}  // namespace
