#pragma once

#include <support/SourcePaths.h>

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/** The built korva-render run as its own process, for what only a process shows: a disk that
    fills up (the LD_PRELOAD shim), signals. */
struct RenderProcessRun
{
    bool started = false;
    int exitCode = -1;
    std::string out, err;
};

/** A folder's path with every link resolved, as the disk-full shim compares it with the
    paths the process writes to. */
inline std::string realPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? resolved : file.getFullPathName().toStdString();
}

/** A korva-render process started and not yet waited for. */
struct StartedRenderProcess
{
    pid_t pid = 0;
    juce::File outFile, errFile;
};

/** A new empty file beside the working folder for a process's output. It is created here,
    under a name no other process can be given, because tests run in parallel processes that
    share the temporary folder (a name merely unused when chosen was taken by two at once). */
inline juce::File newCaptureFile (const juce::File& workingDirectory, const char* stream)
{
    auto path = workingDirectory.getParentDirectory().getChildFile (juce::String ("korva-") + stream + "-XXXXXX")
                    .getFullPathName().toStdString();
    const auto descriptor = ::mkstemp (path.data());
    if (descriptor >= 0)
        ::close (descriptor);
    return juce::File (path);
}

/** `standardInput`, when given, is the file the process reads as its standard input. */
inline StartedRenderProcess startRenderProcess (const juce::File& workingDirectory, const std::vector<std::string>& arguments,
                                                const std::vector<std::string>& extraEnvironment = {},
                                                const juce::File& standardInput = {})
{
    StartedRenderProcess started;
    started.outFile = newCaptureFile (workingDirectory, "stdout");
    started.errFile = newCaptureFile (workingDirectory, "stderr");

    std::vector<std::string> environment (extraEnvironment);
    // A sanitized build may complain that the shim is loaded before its runtime; it works all the same.
    environment.push_back ("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    for (auto** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back (*entry);

    const auto program = korva::testing::renderProgramPath();
    std::vector<char*> argv { const_cast<char*> (program.c_str()) };
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back (const_cast<char*> (entry.c_str()));
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, started.outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, started.errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (standardInput != juce::File())
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, standardInput.getFullPathName().toRawUTF8(), O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np (&actions, workingDirectory.getFullPathName().toRawUTF8());

    if (posix_spawn (&started.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        started.pid = 0;
    posix_spawn_file_actions_destroy (&actions);
    return started;
}

inline RenderProcessRun finishRenderProcess (const StartedRenderProcess& started)
{
    RenderProcessRun run;
    if (started.pid == 0)
        return run;

    int status = 0;
    while (::waitpid (started.pid, &status, 0) < 0 && errno == EINTR) {}
    run.started = true;
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.out = started.outFile.loadFileAsString().toStdString();
    run.err = started.errFile.loadFileAsString().toStdString();
    started.outFile.deleteFile();
    started.errFile.deleteFile();
    return run;
}

inline RenderProcessRun runRenderProcess (const juce::File& workingDirectory, const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& extraEnvironment = {},
                                          const juce::File& standardInput = {})
{
    return finishRenderProcess (startRenderProcess (workingDirectory, arguments, extraEnvironment, standardInput));
}

/** Whether the built korva-render can be started from this test program at all: a build run
    under qemu's user-mode emulator cannot start another program of its own. */
inline bool renderProgramStarts (const juce::File& workingDirectory)
{
    const auto version = runRenderProcess (workingDirectory, { "--version" });
    return version.started && version.exitCode == 0 && version.out.find ("korva-render") != std::string::npos;
}
