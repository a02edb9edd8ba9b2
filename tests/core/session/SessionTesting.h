/*
 * Answers the session's questions from one preset value and appends what it is told to vectors
 * that a test reads afterwards. Jobs run at once inside the call and share a single progress
 * object, so their records are complete when the session call returns. Nothing is cleared between
 * calls: a test that counts must empty the vectors itself. The free functions build WAV bytes from
 * one level per sector and read starts and names back for comparison.
 */
#pragma once
// A session host for tests that answers questions as told and records what it is told, and
// documents made of sectors of one level each.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "session/EditorSession.h"
#include "support/WavBytes.h"

namespace swtest {

using namespace sw;

// A 75th of a second: 44100 * 4 bytes / 75 = 2352, or 588 stereo frames.
constexpr uint32_t kSector = 2352;  // 44100 Hz, 16-bit stereo

struct TQuestion {
    std::string text;
    unsigned answers;
    TSessionAnswer byDefault;
};

class TFakeProgress final : public TExportProgress {
public:
    void Begin(const std::string& description, uint32_t) override { begun.push_back(description); }
    void Step(uint32_t) override { ++steps; }
    bool Aborted() const override { return abort; }
    void End() override { ++ends; }
    void Describe(const std::string& text) override { described.push_back(text); }

    bool abort = false;
    std::vector<std::string> begun;
    std::vector<std::string> described;
    int steps = 0;
    int ends = 0;
};

class TFakeHost final : public TSessionHost {
public:
    TSessionAnswer Ask(const std::string& question, unsigned answers, TSessionAnswer byDefault) override {
        questions.push_back({question, answers, byDefault});
        return answer;
    }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void Warn(const std::string& message) override { warnings.push_back(message); }
    std::vector<std::string> warnings;
    void RunReading(const std::function<void(TProgress&)>& job) override { job(progress); }
    void RunExport(const std::function<void(TExportProgress&)>& job) override { job(progress); }
    void Changed(TSessionChange change) override {
        changes.push_back(change);
        // The change is recorded first, so a callback already finds it in the list.
        if (onChange) onChange(change);
    }
    size_t Count(TSessionChange change) const {
        return size_t(std::count(changes.begin(), changes.end(), change));
    }

    TSessionAnswer answer = saNone;
    std::vector<TQuestion> questions;
    std::vector<std::string> statuses;
    std::vector<TSessionChange> changes;
    std::function<void(TSessionChange)> onChange;
    TFakeProgress progress;
};

// 16-bit stereo data, every sample of sector s equal to level[s].
inline Bytes SectorData(const std::vector<int16_t>& levels) {
    Bytes data;
    for (int16_t level : levels)
        for (uint32_t k = 0; k < kSector / 2; ++k) Put16(data, uint16_t(level));
    return data;
}

inline Bytes StereoWav(const std::vector<int16_t>& levels) { return Wav(2, 44100, 16, SectorData(levels)); }

// n loud sectors, each with a level of its own.
inline std::vector<int16_t> Loud(size_t n) {
    // Levels rise by 7 from 10000, which fits int16_t up to n = 3253 (the last level is then
    // 32764).
    std::vector<int16_t> levels;
    for (size_t s = 0; s < n; ++s) levels.push_back(int16_t(10000 + 7 * s));
    return levels;
}

inline std::vector<uint32_t> Starts(const TTrackList& tracks) {
    std::vector<uint32_t> starts;
    for (size_t k = 0; k < tracks.Count(); ++k) starts.push_back(tracks.Row(k).Data.Start);
    return starts;
}

inline std::string BaseOf(const std::string& path) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is kept.
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

}  // namespace swtest
