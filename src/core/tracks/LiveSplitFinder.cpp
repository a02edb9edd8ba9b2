/*
 * Keeps a growing table of peak entries and derives split sectors from it in one of two ways. In
 * the fixed mode Feed carries a silent run across calls and hands it to CloseSilentRun at the
 * first louder sector; in the relative mode it replaces the whole split list through Replan at
 * intervals. Finish comes last: it cuts the tables to the kept length, then settles what is still
 * open.
 */
#include "tracks/LiveSplitFinder.h"

namespace sw {

TLiveSplitFinder::TLiveSplitFinder(const TLiveSplitRule& rule, uint32_t reserveSectors) : fRule(rule) {
    if (fRule.Mode != TLiveSplitMode::Off) fEntries.reserve(reserveSectors);
    if (fRule.Mode == TLiveSplitMode::Relative) fLevels.reserve(reserveSectors);
}

void TLiveSplitFinder::CloseSilentRun(uint32_t end) {
    fInRun = false;
    // ScanSilences' rule and arithmetic, 32-bit unsigned as there.
    if (end - fRunFirst > fRule.MinRun) {
        const auto weightEnd = uint32_t(fRule.RelPos);
        const auto weightFirst = uint32_t(100 - fRule.RelPos);
        // The place is a weighted mean of the run's ends: a run from 100 to 200 with RelPos 75
        // gives (75 * 200 + 25 * 100) / 100 = 175. A run of exactly MinRun sectors gives no split.
        fSplits.push_back((weightEnd * end + weightFirst * fRunFirst) / 100u);
    }
}

bool TLiveSplitFinder::Feed(const uint32_t* entries, const TSectorLevel* levels, uint32_t count) {
    if (fRule.Mode == TLiveSplitMode::Off || count == 0) return false;
    const size_t before = fSplits.size();
    if (fRule.Mode == TLiveSplitMode::Fixed) {
        // Numbering continues from the table's length, so the new entries may be appended only
        // after this loop.
        auto sector = uint32_t(fEntries.size());
        for (uint32_t k = 0; k < count; ++k, ++sector) {
            const bool silent = IsSilent(entries[k], fRule.Bounds);
            if (silent && !fInRun) {
                fInRun = true;
                fRunFirst = sector;
            } else if (!silent && fInRun) {
                CloseSilentRun(sector);
            }
        }
    }
    fEntries.insert(fEntries.end(), entries, entries + count);
    if (levels && fRule.Mode == TLiveSplitMode::Relative) fLevels.insert(fLevels.end(), levels, levels + count);
    if (fRule.Mode == TLiveSplitMode::Relative && Sectors() - fPlannedAt >= kReplanSectors) return Replan();
    return fSplits.size() != before;
}

bool TLiveSplitFinder::Finish(uint32_t keptSectors, const TSectorAudio* audio) {
    if (keptSectors < Sectors()) {
        fEntries.resize(keptSectors);
        // Without this test an empty level table would grow to zeros and pass for real levels in
        // Replan.
        if (fLevels.size() > keptSectors) fLevels.resize(keptSectors);
        if (fRule.Mode == TLiveSplitMode::Fixed) {
            // The runs that reach into the part cut off are judged anew, over what is kept.
            std::vector<uint32_t> splits;
            ScanSilences(fEntries.data(), Sectors(), 1, fRule.Bounds, fRule.RelPos, fRule.MinRun,
                         [&](uint32_t sector) { splits.push_back(sector); });
            fInRun = false;
            const bool changed = splits != fSplits;
            fSplits = std::move(splits);
            return changed;
        }
    }
    bool changed = false;
    if (fRule.Mode == TLiveSplitMode::Fixed && fInRun) {
        const size_t before = fSplits.size();
        CloseSilentRun(Sectors());
        changed = fSplits.size() != before;
    } else if (fRule.Mode == TLiveSplitMode::Relative) {
        changed = Replan(audio);
    }
    return changed;
}

bool TLiveSplitFinder::Replan(const TSectorAudio* audio) {
    fPlannedAt = Sectors();
    // Levels count only when there is one for each entry; otherwise the plan falls back to the
    // peaks.
    const bool hasLevels = fLevels.size() == fEntries.size();
    TRelativeSplitPlan plan =
        PlanRelativeSplit(TSectorView{fEntries.data(), hasLevels ? fLevels.data() : nullptr, Sectors()}, fRule.Relative, audio);
    if (plan.Splits == fSplits) return false;
    fSplits = std::move(plan.Splits);
    return true;
}

}  // namespace sw
