/*
 * Plays wave sounds through a PulseAudio server without making the caller wait for playback. Play
 * copies the samples into a list entry and returns; the library's own thread then opens a stream
 * for it once the connection is ready, feeds it as the server asks for bytes, and drops it when it
 * has drained. The entries, the connection and the streams are shared between that thread and the
 * callers, so they are touched only under the loop's lock, which the library itself holds during
 * callbacks. A sound leaves either quietly through end, or through fail, which also tells its
 * owner.
 */
#include "platform/SoundPlayer.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <list>
#include <utility>

#include "platform/DesktopIdentity.h"

namespace orvenda {

// The state both threads share. An entry in sounds stays from Play until end removes it, and it
// may wait there without a stream while the connection is still being made.
struct SoundPlayerState {
    struct Sound {
        // The library hands a stream callback one pointer, the sound, so the way back to the state
        // is kept here.
        SoundPlayerState* state = nullptr;
        pa_sample_spec shape{};  // the samples' format, rate and channels
        std::string samples;
        // Bytes already handed to the library, from 0 to samples.size().
        std::size_t written = 0;
        std::string title;
        // Moved out and called by fail; a sound that ends otherwise drops it uncalled.
        std::function<void()> onFailed;
        // Null until start; contextChanged tells waiting sounds from started ones by this.
        pa_stream* stream = nullptr;
    };

    // Null before the first Play and again after Close.
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::list<Sound> sounds;  // a list: the callbacks hold the address of their sound

    // Everything below runs with the loop's lock held.
    void connect();
    void endContext();
    void start(Sound& sound);
    void end(Sound& sound);
    void fail(Sound& sound);
    void failAll();
};

namespace {

pa_sample_format_t sampleFormat(WaveSampleFormat format) {
    switch (format) {
        case WaveSampleFormat::U8:
            return PA_SAMPLE_U8;
        case WaveSampleFormat::S16LE:
            return PA_SAMPLE_S16LE;
        case WaveSampleFormat::S24LE:
            return PA_SAMPLE_S24LE;
        case WaveSampleFormat::S32LE:
            return PA_SAMPLE_S32LE;
        case WaveSampleFormat::Float32LE:
            return PA_SAMPLE_FLOAT32LE;
    }
    // The library makes no stream for an invalid format, so start then reports the sound as
    // failed.
    return PA_SAMPLE_INVALID;
}

using Sound = SoundPlayerState::Sound;

void contextChanged(pa_context* context, void* userdata) {
    auto* state = static_cast<SoundPlayerState*>(userdata);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            for (Sound& sound : state->sounds) {
                if (sound.stream == nullptr) {
                    state->start(sound);
                }
            }
            break;
        // The dead context is left in place here; the next Play finds it no longer good and
        // replaces it.
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            state->failAll();
            break;
        default:
            break;
    }
}

void streamDrained(pa_stream*, int, void* userdata) {
    auto* sound = static_cast<Sound*>(userdata);
    sound->state->end(*sound);
}

// Hands over as much as the server asks for and the sound still has. With 10000 bytes of samples
// and requests for 6000 and then 8000, the first call writes 6000, the second min(8000, 4000) =
// 4000, and the drain begins.
void streamWritable(pa_stream* stream, std::size_t bytes, void* userdata) {
    auto* sound = static_cast<Sound*>(userdata);
    const std::size_t left = sound->samples.size() - sound->written;
    const std::size_t now = std::min(bytes, left);
    if (now == 0) {
        return;
    }
    // No free routine: the library takes a copy.
    if (pa_stream_write(stream, sound->samples.data() + sound->written, now, nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
        sound->state->fail(*sound);
        return;
    }
    sound->written += now;
    if (sound->written == sound->samples.size()) {
        // Ended once the server has played it all.
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        if (pa_operation* drain = pa_stream_drain(stream, streamDrained, sound)) {
            pa_operation_unref(drain);
        } else {
            // The samples are all handed over by now, so this counts as an end and gives no
            // failure call.
            sound->state->end(*sound);
        }
    }
}

void streamChanged(pa_stream* stream, void* userdata) {
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED) {
        auto* sound = static_cast<Sound*>(userdata);
        sound->state->fail(*sound);
    }
}

}  // namespace

// Only begins the connection: readiness or refusal comes later through contextChanged. When it
// cannot even begin, context is null on return, which Play checks.
void SoundPlayerState::connect() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Orvenda");
    const QByteArray id = DesktopId().toUtf8();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, id.constData());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, id.constData());
    context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Orvenda", properties);
    pa_proplist_free(properties);
    if (context == nullptr) {
        return;
    }
    pa_context_set_state_callback(context, contextChanged, this);
    // No server is started for us: one that outlived the program would be left behind.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        endContext();
    }
}

void SoundPlayerState::endContext() {
    if (context == nullptr) {
        return;
    }
    // A callback after the disconnect would find this state changed under it.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

void SoundPlayerState::start(Sound& sound) {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, sound.title.c_str());
    // The desktop's settings group reminder sounds with the other event sounds.
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
    // The extending form also gives a map for channel counts that have no standard layout, filling
    // up with auxiliary channels.
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sound.shape.channels, PA_CHANNEL_MAP_DEFAULT);
    sound.stream =
        pa_stream_new_with_proplist(context, sound.title.c_str(), &sound.shape, &map, properties);
    pa_proplist_free(properties);
    if (sound.stream == nullptr) {
        fail(sound);
        return;
    }
    pa_stream_set_state_callback(sound.stream, streamChanged, &sound);
    pa_stream_set_write_callback(sound.stream, streamWritable, &sound);
    // The null arguments leave the output device, the buffering and the volume to the server.
    if (pa_stream_connect_playback(sound.stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr,
                                   nullptr) < 0) {
        fail(sound);
    }
}

// Destroys the entry, so sound is a dangling reference on return and a caller must not touch it
// again.
void SoundPlayerState::end(Sound& sound) {
    if (sound.stream != nullptr) {
        pa_stream_set_state_callback(sound.stream, nullptr, nullptr);
        pa_stream_set_write_callback(sound.stream, nullptr, nullptr);
        // A stream never connected, failed or cut off with its connection has nothing to end,
        // and the library does not take a disconnect then.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(sound.stream))) {
            pa_stream_disconnect(sound.stream);
        }
        pa_stream_unref(sound.stream);
    }
    sounds.remove_if([&](const Sound& s) { return &s == &sound; });
}

void SoundPlayerState::fail(Sound& sound) {
    // Taken out first, because end destroys the sound that holds it.
    const std::function<void()> onFailed = std::move(sound.onFailed);
    end(sound);
    if (onFailed) {
        onFailed();
    }
}

void SoundPlayerState::failAll() {
    // Each fail removes the front entry, so the loop runs until the list is empty.
    while (!sounds.empty()) {
        fail(sounds.front());
    }
}

SoundPlayer::SoundPlayer() : state_(std::make_unique<SoundPlayerState>()) {}

SoundPlayer::~SoundPlayer() {
    Close();
}

// onFailed may run on the calling thread, before Play returns, or later on the sound thread with
// the lock held. It must therefore not call Play or Close itself, but post the work elsewhere, as
// QtReminderOutlet does with a queued call.
void SoundPlayer::Play(const WaveSound& sound, const std::string& title,
                       std::function<void()> onFailed) {
    SoundPlayerState& s = *state_;
    if (s.loop == nullptr) {
        s.loop = pa_threaded_mainloop_new();
        if (s.loop == nullptr || pa_threaded_mainloop_start(s.loop) < 0) {
            if (s.loop != nullptr) {
                pa_threaded_mainloop_free(s.loop);
                s.loop = nullptr;
            }
            onFailed();
            return;
        }
    }
    pa_threaded_mainloop_lock(s.loop);
    if (s.context != nullptr && !PA_CONTEXT_IS_GOOD(pa_context_get_state(s.context))) {
        s.endContext();  // lost: connect again
    }
    if (s.context == nullptr) {
        s.connect();
    }
    if (s.context == nullptr) {
        pa_threaded_mainloop_unlock(s.loop);
        onFailed();
        return;
    }
    // The entry is filled under the lock, so the sound thread never sees it half made.
    Sound& added = s.sounds.emplace_back();
    added.state = &s;
    added.shape = {sampleFormat(sound.format), sound.rate,
                   static_cast<std::uint8_t>(sound.channels)};
    added.samples.assign(sound.samples);
    added.title = title;
    added.onFailed = std::move(onFailed);
    // A connection already ready sends no further state change, so the sound starts here;
    // otherwise contextChanged starts it.
    if (pa_context_get_state(s.context) == PA_CONTEXT_READY) {
        s.start(added);
    }
    pa_threaded_mainloop_unlock(s.loop);
}

// Cuts off what is still playing or waiting without calling onFailed, so the owner may be going
// away. A second call does nothing, and a later Play would set up a new loop.
void SoundPlayer::Close() {
    SoundPlayerState& s = *state_;
    if (s.loop == nullptr) {
        return;
    }
    // The streams and the connection end while the sound thread is held, and only then does the
    // thread stop: ended the other way round, a reply arriving meanwhile finds them half gone.
    pa_threaded_mainloop_lock(s.loop);
    while (!s.sounds.empty()) {
        s.end(s.sounds.front());
    }
    s.endContext();
    // The lock must be released before the stop, which waits for the sound thread to finish, and
    // that thread needs the lock to get there.
    pa_threaded_mainloop_unlock(s.loop);
    pa_threaded_mainloop_stop(s.loop);
    pa_threaded_mainloop_free(s.loop);
    s.loop = nullptr;
}

}  // namespace orvenda
