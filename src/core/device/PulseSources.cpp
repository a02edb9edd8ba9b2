/*
 * Asks a PulseAudio server for its default source and its source list, with one deadline over
 * connecting and answering. The main loop is pumped by hand on the calling thread, so the
 * callbacks run inside RunUntil and need no locks. The context has to be ready before the two
 * queries are sent; their replies may then come in either order. A timeout or loop error leaves
 * the result empty with Answered false.
 */
#include "PulseSources.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <memory>

namespace sw {
namespace {

struct TMainloopDeleter {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct TContextDeleter {
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct TOperationDeleter {
    void operator()(pa_operation* o) const {
        // Cancelling keeps the callback from running later, when the reply it writes to on the
        // caller's stack is gone.
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_operation_cancel(o);
        pa_operation_unref(o);
    }
};

// Runs the loop until done() or the deadline; false at the deadline or on a loop error.
template <typename Done>
bool RunUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, Done done) {
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative timeout would make the prepare call wait without end, so it must not get that
        // far. Less than one microsecond left truncates to 0 and counts as expired.
        if (left.count() <= 0) return false;
        if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

}  // namespace

TPulseSources ListPulseSources(int timeoutMs) {
    TPulseSources result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Locals are destroyed in reverse order: the operations, then the context, then the loop whose
    // API the context uses.
    std::unique_ptr<pa_mainloop, TMainloopDeleter> loop(pa_mainloop_new());
    if (!loop) return result;
    std::unique_ptr<pa_context, TContextDeleter> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Splicewell Editor"));
    if (!context) return result;
    // No autospawn: asking which devices there are must not start a sound server.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return result;
    const auto settled = [&] {
        // A failed or terminated context also ends the wait, so an absent server need not use up
        // the whole timeout.
        const pa_context_state_t s = pa_context_get_state(context.get());
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    };
    if (!RunUntil(loop.get(), deadline, settled) ||
        pa_context_get_state(context.get()) != PA_CONTEXT_READY)
        return result;

    struct TReply {
        TPulseSources* Out;
        bool ServerDone = false;
        bool SourcesDone = false;
    } reply{&result};
    const auto onServer = [](pa_context*, const pa_server_info* info, void* user) {
        auto* r = static_cast<TReply*>(user);
        if (info && info->default_source_name) r->Out->DefaultSource = info->default_source_name;
        r->ServerDone = true;
    };
    const auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* user) {
        auto* r = static_cast<TReply*>(user);
        // The closing call carries no source, so info is not read here.
        if (eol) {
            r->SourcesDone = true;
            return;
        }
        if (info && info->name)
            r->Out->Sources.push_back({info->name, info->description ? info->description : info->name});
    };
    std::unique_ptr<pa_operation, TOperationDeleter> server(
        pa_context_get_server_info(context.get(), onServer, &reply));
    std::unique_ptr<pa_operation, TOperationDeleter> sources(
        pa_context_get_source_info_list(context.get(), onSource, &reply));
    if (!server || !sources) return result;
    if (!RunUntil(loop.get(), deadline, [&] { return reply.ServerDone && reply.SourcesDone; })) {
        // Part of the list may have arrived already; a caller gets the whole answer or none of it.
        result.Sources.clear();
        result.DefaultSource.clear();
        return result;
    }
    result.Answered = true;
    return result;
}

}  // namespace sw
