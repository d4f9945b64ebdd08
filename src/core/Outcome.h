#pragma once
// What an operation the user asked for came to, for the window and the command line alike:
// done; failed, with the reason in the program's own words (the message the window shows
// for it); or nothing done and nothing wrong (the user cancelled a question). A step beside
// the main one may fail after the main one was done (a sound loaded, its servo file
// unreadable): the outcome is then done, with the problem.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace core {

struct Outcome {
    enum class Kind { Done, Failed, Cancelled };
    Kind Result = Kind::Cancelled;
    // What went wrong (a failure's reason, or the problem of a step beside a done one).
    std::string Problem;

    static Outcome Success() { return {Kind::Done, {}}; }
    static Outcome Failure(std::string problem) { return {Kind::Failed, std::move(problem)}; }
    bool Done() const { return Result == Kind::Done; }
    bool Failed() const { return Result == Kind::Failed; }
    // Done, and nothing went wrong on the way.
    bool Clean() const { return Done() && Problem.empty(); }
};

// A value an operation produced, or the outcome that says why there is none.
template <class T>
struct Produced {
    std::optional<T> Value;
    Outcome Why;
};

// The problems an operation reports while it runs: its error messages note their text here
// as they show it, and the operation's outcome is made from what was noted (the last
// problem: the one that ended it).
class ProblemNote {
public:
    void Begin() { problem_.reset(); }
    void Note(std::string_view problem) { problem_ = std::string(problem); }
    Outcome End(bool done) const {
        if (done) return {Outcome::Kind::Done, problem_.value_or(std::string())};
        return problem_ ? Outcome::Failure(*problem_) : Outcome{};
    }
    // Takes over the problem of a step the operation ran.
    void Take(const Outcome& step) {
        if (!step.Problem.empty()) problem_ = step.Problem;
    }

private:
    std::optional<std::string> problem_;
};

}  // namespace core
