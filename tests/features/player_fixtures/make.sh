#!/bin/sh
# Makes the player's test media with ffmpeg; files already there are kept.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
ff="ffmpeg -hide_banner -loglevel error -y"

if [ ! -s subtitles.srt ]; then
    printf '1\n00:00:01,000 --> 00:00:05,000\nHello\n\n2\n00:00:06,000 --> 00:00:10,000\nSalam\n' > subtitles.srt
fi

# 20 s of colour bars with two audio tracks and a titled subtitle track.
if [ ! -s clip.mkv ]; then
    $ff -f lavfi -i testsrc2=size=320x180:rate=25:duration=20 \
        -f lavfi -i sine=frequency=440:duration=20 -f lavfi -i sine=frequency=660:duration=20 \
        -i subtitles.srt \
        -map 0:v -map 1:a -map 2:a -map 3:s \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 32k -c:s srt \
        -metadata:s:a:0 language=eng -metadata:s:a:1 language=per \
        -metadata:s:s:0 language=per -metadata:s:s:0 title="Persian subtitle" \
        -f matroska clip.mkv.part
    mv clip.mkv.part clip.mkv
fi

# The same 20 s for the track menus: two stereo audio tracks (English, Persian) and a titled
# Persian subtitle track.
if [ ! -s tracks.mkv ]; then
    $ff -f lavfi -i testsrc2=size=320x180:rate=25:duration=20 \
        -f lavfi -i sine=frequency=440:duration=20 -f lavfi -i sine=frequency=660:duration=20 \
        -i subtitles.srt \
        -map 0:v -map 1:a -map 2:a -map 3:s \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -ac 2 -b:a 48k -c:s srt \
        -metadata:s:a:0 language=eng -metadata:s:a:1 language=per \
        -metadata:s:s:0 language=per -metadata:s:s:0 title="Persian subtitle" \
        -f matroska tracks.mkv.part
    mv tracks.mkv.part tracks.mkv
fi

# The same with its audio tracks the other way round, so each has the other's id.
if [ ! -s tracks_swapped.mkv ]; then
    $ff -i tracks.mkv -map 0:v -map 0:a:1 -map 0:a:0 -map 0:s -c copy -f matroska tracks_swapped.mkv.part
    mv tracks_swapped.mkv.part tracks_swapped.mkv
fi

# External subtitles: a Persian cue over the whole clip (two lines, each with its end punctuation),
# and an English one.
if [ ! -s persian.srt ]; then
    printf '1\n00:00:00,200 --> 00:00:20,000\nاین یک زیرنویس فارسی است.\nدرست دیده می‌شود؟\n' > persian.srt
fi
if [ ! -s english.srt ]; then
    printf '1\n00:00:00,200 --> 00:00:20,000\nAn English line.\n' > english.srt
fi

# 15 minutes, small and sparse, for resume positions.
if [ ! -s long.mkv ]; then
    $ff -f lavfi -i testsrc2=size=160x90:rate=5:duration=900 \
        -c:v libx264 -preset ultrafast -crf 38 -pix_fmt yuv420p -g 25 -f matroska long.mkv.part
    mv long.mkv.part long.mkv
fi

# 100 s, small, for the end rule of a resume.
if [ ! -s hundred.mkv ]; then
    $ff -f lavfi -i testsrc2=size=160x90:rate=5:duration=100 \
        -c:v libx264 -preset ultrafast -crf 38 -pix_fmt yuv420p -g 25 -f matroska hundred.mkv.part
    mv hundred.mkv.part hundred.mkv
fi

# The long clip as a bare H.264 stream cut in the middle: a copy whose length nobody can tell.
if [ ! -s cut.h264 ]; then
    $ff -i long.mkv -c copy -f h264 cut.full
    size=$(wc -c < cut.full)
    head -c $((size / 2)) cut.full > cut.h264.part
    rm -f cut.full
    mv cut.h264.part cut.h264
fi

# The clip as MP4 with its index at the end (ffmpeg's default) cut before the index: a file that
# starts to download but can never be opened.
if [ ! -s cut-short.mp4 ]; then
    $ff -i clip.mkv -map 0:v -c copy -f mp4 short.full
    size=$(wc -c < short.full)
    head -c $((size / 2)) short.full > cut-short.mp4.part
    rm -f short.full
    mv cut-short.mp4.part cut-short.mp4
fi
