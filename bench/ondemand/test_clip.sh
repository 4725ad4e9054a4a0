# Sourced by the player benchmarks: make_clip FILE WxH SECONDS writes an H.264 clip at 30 frames a
# second with a tone, once (kept between runs).
make_clip() {
    local file=$1 size=$2 seconds=$3
    [ -s "$file" ] && return 0
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=30:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:duration=$seconds" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -c:a aac -f matroska "$file.part"
    mv "$file.part" "$file"
}
