#pragma once
// The window's state and the command table SetState applies. Qt-free: the table is data, so
// the editor applies it to its controls and the tests walk it.
#include <array>
#include <cstdint>

namespace sw {

enum TAppState : uint8_t {
    asNone = 0,
    asEmpty = 1,
    asStopped = 2,
    asPlaying = 3,
    asPaused = 4,
    asRecording = 5,
};

// Which controls a row of the table names, by their names in the main window.
enum class TStateTarget : uint8_t {
    FileNewAction,
    FileOpenAction,
    FileSaveAction,
    AutoSplitAction,
    Clearallsplits1,
    ClearAllsplits2,
    Savecuesheet1,
    pExtra,
    Play,
    RecordAction,
    SpinButton1,
    BtnSplit,
    Pause,
    Back,
    Skip,
    Stop,
    FastForward,
    VolumePanel,
};

enum class TStateFlag : uint8_t { Enabled, Visible, Checked };

struct TStateRow {
    TStateTarget What;
    TStateFlag Flag;
    uint8_t States;  // bit s set: the flag is on in state s
};

constexpr uint8_t StateBit(TAppState s) { return uint8_t(1u << s); }

namespace detail {
constexpr uint8_t kIdle = StateBit(asNone) | StateBit(asEmpty);
constexpr uint8_t kDocument = StateBit(asStopped) | StateBit(asPlaying) | StateBit(asPaused);
constexpr uint8_t kTransport = StateBit(asPlaying) | StateBit(asPaused);
}  // namespace detail

// Applied in this order by SetState.
constexpr std::array<TStateRow, 21> StateTable{{
    {TStateTarget::FileNewAction, TStateFlag::Enabled, detail::kIdle | detail::kDocument},
    {TStateTarget::FileOpenAction, TStateFlag::Enabled, detail::kIdle | detail::kDocument},
    {TStateTarget::FileSaveAction, TStateFlag::Enabled, detail::kDocument},
    {TStateTarget::AutoSplitAction, TStateFlag::Enabled, detail::kDocument},
    {TStateTarget::Clearallsplits1, TStateFlag::Enabled, detail::kDocument},
    {TStateTarget::ClearAllsplits2, TStateFlag::Enabled, detail::kDocument},
    {TStateTarget::Savecuesheet1, TStateFlag::Enabled, detail::kDocument},
    {TStateTarget::pExtra, TStateFlag::Visible, detail::kDocument},
    {TStateTarget::Play, TStateFlag::Enabled, detail::kDocument},
    {TStateTarget::RecordAction, TStateFlag::Enabled,
     detail::kIdle | StateBit(asStopped) | StateBit(asRecording)},
    {TStateTarget::SpinButton1, TStateFlag::Enabled, detail::kDocument},
    {TStateTarget::BtnSplit, TStateFlag::Enabled, detail::kDocument},
    {TStateTarget::Pause, TStateFlag::Enabled, detail::kTransport},
    {TStateTarget::Back, TStateFlag::Enabled, detail::kTransport},
    {TStateTarget::Skip, TStateFlag::Enabled, detail::kTransport},
    {TStateTarget::Stop, TStateFlag::Enabled, detail::kTransport | StateBit(asRecording)},
    {TStateTarget::FastForward, TStateFlag::Enabled, detail::kTransport},
    {TStateTarget::Pause, TStateFlag::Checked, StateBit(asPaused)},
    {TStateTarget::Play, TStateFlag::Checked, detail::kTransport},
    {TStateTarget::RecordAction, TStateFlag::Checked, StateBit(asRecording)},
    {TStateTarget::VolumePanel, TStateFlag::Visible, StateBit(asRecording)},
}};

constexpr bool FlagInState(const TStateRow& row, TAppState s) {
    return (row.States & StateBit(s)) != 0;
}

}  // namespace sw
