#include "bench/critical.hpp"

#include "bench/dos.hpp"

namespace Bench {

void CriticalState::Raise(const Cpu& caller, const DosFiles::CriticalError& error) {
    ++Count_;
    Caller_ = caller;
    Allowed_ = uint8_t(Dos::CriticalFailAllowed | Dos::CriticalRetryAllowed |
                       (error.Where == DosFiles::Area::Data ? Dos::CriticalIgnoreAllowed : 0));
}

CriticalState::Answer CriticalState::Answered(uint8_t al) {
    Answer answer = Answer(al & 3);
    ++Answers_[answer];
    if ((answer == Ignore && !(Allowed_ & Dos::CriticalIgnoreAllowed)) ||
        (answer == Retry && !(Allowed_ & Dos::CriticalRetryAllowed))) {
        answer = Fail;
    }
    if (answer == Fail && !(Allowed_ & Dos::CriticalFailAllowed)) answer = Abort;
    return answer;
}

}  // namespace Bench
