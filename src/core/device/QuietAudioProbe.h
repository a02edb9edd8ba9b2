#pragma once
// Keeps the sound libraries' start-up probe off the terminal. Opening PortAudio makes ALSA try
// every PCM its configuration names and JACK look for a server, and each prints a line for
// what is not there ("Unknown PCM cards.pcm.rear", "jack server is not running"): dozens of
// lines that are no error of ours. While a TQuietAudioProbe lives, those messages are dropped,
// unless SPLICEWELL_AUDIO_DEBUG=1 asks to see them; when it goes, the libraries' own printing
// is back, so what goes wrong later with an open device still reaches stderr.
namespace sw {

class TQuietAudioProbe {
public:
    TQuietAudioProbe();
    ~TQuietAudioProbe();
    TQuietAudioProbe(const TQuietAudioProbe&) = delete;
    TQuietAudioProbe& operator=(const TQuietAudioProbe&) = delete;

private:
    bool fQuiet;
};

}  // namespace sw
