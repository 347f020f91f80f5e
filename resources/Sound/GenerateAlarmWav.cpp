// Writes the alarm sound: a 0.8-second two-tone siren (880 Hz and 660 Hz,
// 0.2 s each, twice) as a 16-bit mono PCM WAV file at 16000 Hz, with short
// fades so that the restart every second does not click.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// WAV numbers are little-endian, so the low byte goes first: 16000 (0x3E80) becomes 80 3E. Put32
// keeps the same order by sending its low half first.
void Put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.WAV\n", argv[0]);
        return 2;
    }
    constexpr int kRate = 16000;
    constexpr int kToneSamples = kRate / 5;
    // 80 samples, 5 ms at each end of a tone of 3200 samples.
    constexpr int kFade = kRate / 200;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<std::int16_t> pcm;
    for (int tone = 0; tone < 4; ++tone) {
        const double freq = tone % 2 == 0 ? 880.0 : 660.0;
        // i restarts with each tone, so each sine starts at phase zero; the fades bring the level
        // down where the frequency changes.
        for (int i = 0; i < kToneSamples; ++i) {
            double gain = 1.0;
            if (i < kFade) gain = static_cast<double>(i) / kFade;
            if (kToneSamples - i < kFade) gain = static_cast<double>(kToneSamples - i) / kFade;
            pcm.push_back(static_cast<std::int16_t>(std::lround(12000.0 * gain * std::sin(2 * kPi * freq * i / kRate))));
        }
    }
    // Four tones of 3200 samples at 2 bytes each make 25600 bytes.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    std::vector<unsigned char> file;
    for (char c : {'R', 'I', 'F', 'F'}) file.push_back(static_cast<unsigned char>(c));
    // The RIFF size leaves out its own 8-byte header: 36 more header bytes plus the samples, here
    // 25636.
    Put32(file, 36 + dataBytes);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) file.push_back(static_cast<unsigned char>(c));
    Put32(file, 16);
    Put16(file, 1);  // PCM
    Put16(file, 1);  // mono
    Put32(file, kRate);
    // Bytes per second, then bytes per sample frame, then bits per sample; they must agree with
    // the rate and the 16-bit mono format.
    Put32(file, kRate * 2);
    Put16(file, 2);
    Put16(file, 16);
    for (char c : {'d', 'a', 't', 'a'}) file.push_back(static_cast<unsigned char>(c));
    Put32(file, dataBytes);
    for (std::int16_t s : pcm) Put16(file, static_cast<std::uint16_t>(s));
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first in the condition so that the file is closed after a short write too.
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
