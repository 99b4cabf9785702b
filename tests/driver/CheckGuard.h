// Runs a list of cases under a watchdog: each in a child process of the test (forked once, and again after
// a case that went wrong), on a thread with a bounded stack. A case that gives no answer within its time is
// a loop without end and is killed; a case that ends the process (a recursion past the stack, a memory fault
// the sanitizers report) is found as such; in both the next case runs in a new child.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace guarded {

// A case answers "" when sound, else what went wrong.
struct TCase {
    std::string Name;
    std::function<std::string()> Run;
};

struct TOutcome {
    std::vector<std::string> Findings; // "name: what"
    size_t Run = 0;
};

namespace detail {

inline void WriteAll(int AFd, const std::string& AText) {
    for (size_t done = 0; done < AText.size();) {
        const ssize_t n = ::write(AFd, AText.data() + done, AText.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

inline std::string OneLine(std::string AText) {
    for (char& c : AText)
        if (c == '\n' || c == '\r') c = ' ';
    return AText;
}

struct TChildWork {
    const std::vector<TCase>* Cases;
    size_t First;
    int Fd;
};

inline void* ChildThread(void* AArg) {
    const TChildWork& w = *static_cast<TChildWork*>(AArg);
    for (size_t i = w.First; i < w.Cases->size(); ++i) {
        WriteAll(w.Fd, "B " + std::to_string(i) + "\n");
        std::string what;
        try {
            what = (*w.Cases)[i].Run();
        } catch (const std::exception& e) {
            what = std::string("raised out of the case: ") + e.what();
        } catch (...) {
            what = "raised out of the case";
        }
        WriteAll(w.Fd, "E " + std::to_string(i) + " " + OneLine(what) + "\n");
    }
    WriteAll(w.Fd, "D\n");
    return nullptr;
}

[[noreturn]] inline void Child(const std::vector<TCase>& ACases, size_t AFirst, int AFd, size_t AStack) {
    TChildWork work{&ACases, AFirst, AFd};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, AStack);
    pthread_t t;
    if (pthread_create(&t, &attr, ChildThread, &work) != 0) ChildThread(&work);
    else pthread_join(t, nullptr);
    // no destructors, no leak report of the test's own objects: the parent process carries on the test
    ::_exit(0);
}

} // namespace detail

// Runs every case; each gets ASeconds to answer.
inline TOutcome RunGuarded(const std::vector<TCase>& ACases, int ASeconds, size_t AStack = 16u << 20) {
    TOutcome out;
    size_t next = 0;
    while (next < ACases.size()) {
        int fds[2];
        if (::pipe(fds) != 0) {
            out.Findings.push_back("watchdog: no pipe");
            return out;
        }
        // what the child's sanitizers report goes to a file of its own: its summary line joins the finding
        FILE* report = std::tmpfile();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (report) ::dup2(fileno(report), 2);
            detail::Child(ACases, next, fds[1], AStack);
        }
        ::close(fds[1]);
        const size_t first = next;
        std::string buffer;
        long current = -1;
        bool done = false, killed = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
        for (;;) {
            size_t eol;
            while ((eol = buffer.find('\n')) != std::string::npos) {
                const std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 1);
                if (line == "D") {
                    done = true;
                } else if (line.rfind("B ", 0) == 0) {
                    current = std::stol(line.substr(2));
                    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
                } else if (line.rfind("E ", 0) == 0) {
                    const size_t sp = line.find(' ', 2);
                    const size_t i = std::stoul(line.substr(2, sp - 2));
                    const std::string what = sp == std::string::npos ? std::string() : line.substr(sp + 1);
                    ++out.Run;
                    if (!what.empty()) out.Findings.push_back(ACases[i].Name + ": " + what);
                    next = i + 1;
                    current = -1;
                }
            }
            if (done) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (current >= 0 && left.count() <= 0) {
                ::kill(pid, SIGKILL);
                killed = true;
                break;
            }
            pollfd p{fds[0], POLLIN, 0};
            const int r = ::poll(&p, 1, current >= 0 ? static_cast<int>(left.count()) : 1000);
            if (r < 0) continue;
            if (r == 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n <= 0) break; // the child ended
            buffer.append(chunk, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string summary;
        if (report) {
            std::rewind(report);
            char line[1024];
            while (std::fgets(line, sizeof line, report))
                if (std::strncmp(line, "SUMMARY:", 8) == 0 || std::strstr(line, "runtime error:"))
                    summary += " [" + detail::OneLine(line) + "]";
            std::fclose(report);
        }
        if (done) {
            // a report the child outlived (undefined behaviour where it is not fatal)
            if (!summary.empty()) out.Findings.push_back("watchdog: the sanitizers reported" + summary);
            break;
        }
        if (current < 0) {
            // ended between cases: nothing to blame; a child that ends before any case would end again
            out.Findings.push_back("watchdog: the child ended between cases (status " + std::to_string(status) +
                                   ")");
            if (next == first) break;
            continue;
        }
        ++out.Run;
        const size_t i = static_cast<size_t>(current);
        if (killed)
            out.Findings.push_back(ACases[i].Name + ": no answer within " + std::to_string(ASeconds) +
                                   " s (a loop without end)");
        else if (WIFSIGNALED(status))
            out.Findings.push_back(ACases[i].Name + ": the process ended by signal " +
                                   std::to_string(WTERMSIG(status)) + " (past the stack, or a memory fault)" + summary);
        else
            out.Findings.push_back(ACases[i].Name + ": the process ended with code " +
                                   std::to_string(WEXITSTATUS(status)) +
                                   " (past the stack, or a memory fault)" + summary);
        next = i + 1;
    }
    return out;
}

} // namespace guarded
