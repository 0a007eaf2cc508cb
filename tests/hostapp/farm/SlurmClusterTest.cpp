// A real one-node Slurm cluster, started for the test under a temporary
// directory: munged with a fresh key, slurmctld and slurmd on free ports.
// `epihost farm slurm --submit` sends a sequence to it; the frames must equal
// a local render and `farm status` must count every task done.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

// Runs a private Slurm installation for the length of one test and sends a render through it.
// SetUp finds the programs with Which, writes a key and a slurm.conf under m_dir, then starts
// munged, slurmctld and slurmd in that order, because each later daemon relies on the earlier
// ones. The test body passes m_env to epihost so that the Slurm commands reach this cluster, and
// polls with WaitFor, since jobs run in the background. TearDown stops the daemons through the PID
// files that slurm.conf and the munged options placed in m_dir, and an empty m_dir tells it that
// nothing was started.
std::string Which(const std::string& name)
{
    // Building a std::string from a null pointer is undefined, so an unset PATH becomes an empty
    // one.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Daemons are often installed in the sbin directories, which a user's PATH may leave out.
    path += ":/usr/sbin:/sbin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    }
    // An empty result means not found; SetUp turns it into a skip.
    return {};
}

// Binds a loopback socket to port 0, which makes the kernel pick an unused port, and reads the
// choice back with getsockname.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The socket must be gone before the daemon binds the same port itself.
    close(fd);
    return ntohs(addr.sin_port);
}

class SlurmCluster : public ::testing::Test {
protected:
    // A missing tool or missing root rights skips the test, while a daemon that does not start
    // fails it. Either way the test body does not run, but TearDown does.
    void SetUp() override
    {
        for (const char* tool : {"munged", "mungekey", "slurmctld", "slurmd", "sbatch", "scontrol", "sinfo"}) {
            if (Which(tool).empty())
                GTEST_SKIP() << "the Slurm cluster test needs " << tool
                             << " (Debian packages munge, slurmctld, slurmd, slurm-client); it did not run";
        }
        // Both skips come before m_dir is set, so TearDown then has nothing to stop or delete.
        if (geteuid() != 0)
            GTEST_SKIP() << "the Slurm cluster test starts slurmd, which runs jobs as root only; it did not run";

        m_dir = fs::path(::testing::TempDir()) / ("epihost_slurm_" + std::to_string(getpid()));
        // An earlier process with the same PID may have left its directory behind; its old state
        // must not reach the new controller.
        fs::remove_all(m_dir);
        for (const char* sub : {"state", "spool", "log"})
            fs::create_directories(m_dir / sub);
        const std::string dir = m_dir.string();
        // gethostname need not terminate a name it truncates; the zeroed last byte does.
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        // Keeps the part before the first dot, so "node7.lan" gives "node7"; a name without a dot
        // stays whole. The same name must appear in SlurmctldHost, in NodeName and after slurmd's
        // -N.
        m_host = std::string(host).substr(0, std::string(host).find('.'));

        ASSERT_EQ(0, RunProgram({Which("mungekey"), "--create", "--keyfile", dir + "/munge.key", "--force"}).status);
        fs::permissions(m_dir / "munge.key", fs::perms::owner_read | fs::perms::owner_write);
        // The socket, key and log paths under m_dir keep this munged apart from one the machine
        // may already run. It goes to the background by itself, so the status is that of the
        // launch.
        const ProgramResult munged =
            RunProgram({Which("munged"), "--key-file", dir + "/munge.key", "--socket", dir + "/munge.sock",
                        "--pid-file", dir + "/munged.pid", "--log-file", dir + "/munged.log", "--seed-file",
                        dir + "/munged.seed", "--force"});
        ASSERT_EQ(0, munged.status) << munged.err;

        // hardware_concurrency may return 0, which becomes 1, and a machine with 64 threads gives
        // 4.
        const unsigned cpus = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        std::ofstream conf(m_dir / "slurm.conf");
        // AuthInfo must name the socket munged was given above. MinJobAge keeps finished jobs in
        // the controller's memory for an hour; with no accounting storage, that is where their
        // state can still be queried. CR_CPU hands out single CPUs, so several one-CPU tasks can
        // share the node.
        conf << "ClusterName=epihosttest\nSlurmctldHost=" << m_host << "(127.0.0.1)\n"
             << "SlurmUser=root\nSlurmdUser=root\n"
             << "SlurmctldPort=" << FreePort() << "\nSlurmdPort=" << FreePort() << "\n"
             << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << dir << "/munge.sock\n"
             << "StateSaveLocation=" << dir << "/state\nSlurmdSpoolDir=" << dir << "/spool\n"
             << "SlurmctldPidFile=" << dir << "/slurmctld.pid\nSlurmdPidFile=" << dir << "/slurmd.pid\n"
             << "SlurmctldLogFile=" << dir << "/log/slurmctld.log\nSlurmdLogFile=" << dir << "/log/slurmd.log\n"
             << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\nJobAcctGatherType=jobacct_gather/none\n"
             << "AccountingStorageType=accounting_storage/none\nMpiDefault=none\n"
             << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\nReturnToService=2\nMinJobAge=3600\n"
             << "NodeName=" << m_host << " NodeAddr=127.0.0.1 CPUs=" << cpus << " State=UNKNOWN\n"
             << "PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n";
        // Flushes the text to disk before the daemons read it.
        conf.close();
        m_env = {"SLURM_CONF=" + dir + "/slurm.conf"};

        const ProgramResult ctld = RunProgram({Which("slurmctld"), "-f", dir + "/slurm.conf"}, m_env);
        ASSERT_EQ(0, ctld.status) << ctld.err;
        const ProgramResult slurmd = RunProgram({Which("slurmd"), "-f", dir + "/slurm.conf", "-N", m_host}, m_env);
        ASSERT_EQ(0, slurmd.status) << slurmd.err;
        // slurmd registers with the controller after its launch has returned, so a job sent at
        // once could find no usable node.
        ASSERT_TRUE(WaitFor([&] {
            return RunProgram({Which("sinfo"), "-h", "-o", "%T"}, m_env).out.find("idle") != std::string::npos;
        })) << "the node never became idle: " << Log("slurmd.log");
    }

    void TearDown() override
    {
        // Without this check the relative PID file names would be looked up in the current
        // directory.
        if (m_dir.empty())
            return;
        // Daemons by their PIDs, the node first, so nothing is left running.
        for (const char* pidFile : {"slurmd.pid", "slurmctld.pid", "munged.pid"}) {
            // A daemon that never started has no PID file; the read fails and the loop goes on to
            // the next.
            std::ifstream in(m_dir / pidFile);
            pid_t pid = 0;
            // kill treats 0 and negative numbers as process groups, so such a value must not get
            // through.
            if (in >> pid && pid > 0) {
                kill(pid, SIGTERM);
                // Signal 0 only tests whether the process exists. The daemon gets 100 waits of 50
                // ms, about 5 seconds, before SIGKILL.
                for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (kill(pid, 0) == 0)
                    kill(pid, SIGKILL);
            }
        }
        fs::remove_all(m_dir);
    }

    // Calls done at least every 250 ms plus its own running time until it returns true. The
    // deadline is checked between calls, so a slow call can overrun the timeout.
    template <class Condition>
    static bool WaitFor(Condition done, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    // Gives the whole log for a failure message, or an empty string if the file is missing.
    std::string Log(const std::string& name) const
    {
        std::ifstream in(m_dir / "log" / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path m_dir;
    std::string m_host;
    std::vector<std::string> m_env;
};

TEST_F(SlurmCluster, ArrayJobRendersTheSequenceAsALocalRender)
{
    ScratchDir work;
    // Both the farm job and the local render get these arguments, so their frames differ just in
    // where they were rendered.
    const std::vector<std::string> render = {"--width", "40", "--height", "24", "--set", "fractal-type=ring",
                                             "--param", "time=0@0,2300@23"};
    // 24 frames in chunks of 5 make five tasks: 0-4, 5-9, 10-14, 15-19 and 20-23, the last with
    // four frames.
    std::vector<std::string> farm = {"farm", "slurm", "--frames", "0-23", "--chunk", "5", "--cpus-per-task", "1",
                                     "--out", (work / "shots" / "f_%02d.png").string(), "--submit"};
    farm.insert(farm.end(), render.begin(), render.end());
    const ProgramResult submitted = RunEpihost(farm, m_env);
    ASSERT_EQ(0, submitted.status) << submitted.err;
    // The job number is taken from the first line of standard output; without a newline, find
    // returns npos and the whole output is used.
    const std::string jobId = submitted.out.substr(0, submitted.out.find('\n'));
    ASSERT_FALSE(jobId.empty());

    // Finished when the controller reports five tasks and none still queued or running.
    std::string status;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Stored outside the lambda so that the last report is there for the checks and
            // messages below.
            status = RunEpihost({"farm", "status", jobId}, m_env).out;
            return status.find("running: 0 tasks") != std::string::npos &&
                   status.find("pending: 0 tasks") != std::string::npos &&
                   status.find("unknown") == std::string::npos;
        },
        std::chrono::seconds(180)))
        << status << Log("slurmctld.log");
    EXPECT_NE(std::string::npos, status.find("done: 5 tasks, 24 frames")) << status;
    EXPECT_NE(std::string::npos, status.find("failed: 0 tasks")) << status;

    std::vector<std::string> local = {"render", "--jobs", "1", "--frames", "0-23", "--out",
                                      (work / "local_%02d.png").string()};
    local.insert(local.end(), render.begin(), render.end());
    ASSERT_EQ(0, RunEpihost(local).status);
    for (int frame = 0; frame <= 23; ++frame) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.png", frame);
        ASSERT_TRUE(fs::exists(work / "shots" / (std::string("f_") + name))) << "frame " << frame;
        // Compares whole files byte for byte, so encoding and metadata must match as well as
        // pixels.
        EXPECT_EQ(ReadFile(work / (std::string("local_") + name)), ReadFile(work / "shots" / (std::string("f_") + name)))
            << "frame " << frame;
    }
}

}  // namespace
