#pragma once

// The update module SUM: finds out whether the supplier has published a newer build of the
// program, and installs it.
//
// Only its face to the main menu exists so far. The download of the update list and packages,
// their signature check and the installing script come with the online update itself; until
// then UpdateChk honestly answers that there is no update, so the menu never offers one.

namespace vornex {

class TSUM {
public:
    TSUM() = default;
    virtual ~TSUM() = default;
    TSUM(const TSUM &) = delete;
    TSUM &operator=(const TSUM &) = delete;

    // True when a newer build has been downloaded, checked and is ready for RunUpdate. Never
    // shows a message: no network or no list simply answers false. For now always false.
    virtual bool UpdateChk();
    // Installs what UpdateChk made ready and ends the program. With nothing ready it does
    // nothing (for now: always).
    virtual void RunUpdate();
};

// The program's update module; null until the start-up sequence (or a test) installs one.
extern TSUM *SUM;

// Installs an update module as SUM for the life of the object and puts the previous one back.
class ScopedSUM {
public:
    explicit ScopedSUM(TSUM &sum) : previous_(SUM) { SUM = &sum; }
    ~ScopedSUM() { SUM = previous_; }
    ScopedSUM(const ScopedSUM &) = delete;
    ScopedSUM &operator=(const ScopedSUM &) = delete;

private:
    TSUM *previous_;
};

} // namespace vornex
