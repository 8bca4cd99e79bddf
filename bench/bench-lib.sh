# What the whole-process benchmark scripts share (sourced). With $here (the project) and $work (a
# scratch folder) set: bench_tools builds the alternating timer into $work/interleave (bench/interleave.c),
# bench_speech makes $work/speech.wav, the 30 s of speech every benchmark times.

bench_tools() {
  cc -O2 -o "$work/interleave" "$here/bench/interleave.c"
}

# 30 s of speech, 22050 Hz mono 16-bit (espeak-ng's own format), the phrase repeated and cut at 30 s.
bench_speech() {
  espeak-ng -v en -s 150 -w "$work/phrase.wav" \
    "Zanifon turns a voice into a high voice, a low voice or a robot voice. Record up to thirty seconds of
     speech, choose an effect, listen to it at one of five volume levels, and save it as a wave file."
  sox "$work/phrase.wav" -r 22050 -c 1 -b 16 "$work/speech.wav" repeat 20 trim 0 30
}
