#pragma once
// One way for any step below the window to say that it failed: the reason
// the user reads, which names the file and says what to do. The window shows
// it in a box, the command line prints it. A system call's errno becomes a
// Failure in the helper that met it and goes no further.
#include <QString>
#include <utility>

class Failure {
public:
    // Nothing failed.
    Failure() = default;
    // A failure; a step deep down may fail without words, which the caller supplies.
    explicit Failure(QString reason) : reason_(std::move(reason)), failed_(true) {}

    // What a failed system call means, with what to do; the system's own
    // words follow on a last line: "没有权限……\n(Permission denied)".
    static Failure from_errno(int error_number);
    // The same about one file: "action“path”：" and what it means.
    static Failure from_errno(const QString &action, const QString &path, int error_number);
    // The input needs a password that was not given or was wrong: the same
    // step with the right password may pass.
    static Failure locked(QString reason)
    {
        Failure failure(std::move(reason));
        failure.locked_ = true;
        return failure;
    }

    // True when the step failed, so that `if (Failure f = step()) return f;` reads.
    explicit operator bool() const { return failed_; }
    const QString &reason() const { return reason_; }
    // The system refused (disk, permissions, resources), not the input.
    bool is_system() const { return system_; }
    bool is_locked() const { return locked_; }

    // This failure told about a file: "action“path”：reason".
    Failure about(const QString &action, const QString &path) const;

private:
    QString reason_;
    bool failed_ = false;
    bool system_ = false;
    bool locked_ = false;
};

// A value, or the failure that kept the step from making it.
template <class T>
struct Result {
    Result(T made) : value(std::move(made)) {}
    Result(Failure why) : failure(std::move(why)) {}
    explicit operator bool() const { return !failure; }  // the value was made
    T value {};
    Failure failure;
};
