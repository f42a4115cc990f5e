#!/usr/bin/env bash
# Makes the small media samples that the device simulator streams and the
# tests compare against. Needs the ffmpeg command line and cjpeg. The
# samples are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# H.264 Annex B, baseline profile, no B-frames, an IDR with SPS and PPS every
# 25 frames, as the cameras send it.
h264() {  # size seconds bitrate out [more options]
  ff -f lavfi -i "testsrc=size=$1:rate=25" -t "$2" -pix_fmt yuv420p \
     -c:v libx264 -profile:v baseline -preset veryfast -tune zerolatency -threads 1 \
     -g 25 -keyint_min 25 -sc_threshold 0 -bf 0 -b:v "$3" -maxrate "$3" -bufsize "$3" "${@:5}" \
     -x264-params repeat-headers=1:sliced-threads=0 -f h264 "$4"
}
h264 704x576 4 280k h264_704x576.h264
h264 1280x720 2 500k h264_1280x720.h264
# Four slices per picture, as cameras send larger pictures.
h264 704x576 2 400k h264_704x576_slices.h264 -slices 4

# Motion JPEG: 4:2:0 (RTP/JPEG type 1) and 4:2:2 (type 0), one JFIF per frame.
ff -f lavfi -i "testsrc=size=352x288:rate=25" -t 1 -pix_fmt yuvj420p -c:v mjpeg -q:v 12 -f mjpeg mjpeg_352x288_420.mjpeg
ff -f lavfi -i "testsrc=size=352x288:rate=25" -t 1 -pix_fmt yuvj422p -c:v mjpeg -q:v 12 -f mjpeg mjpeg_352x288_422.mjpeg

# RTP/JPEG carries no Huffman tables and knows only luma sampled 2x1 (type 0)
# or 2x2 (type 1) with chroma 1x1: 10 frames coded by cjpeg with the typical
# tables, without and with a restart interval of one MCU row (types 64, 65).
tmp=$(mktemp -d)
ff -f lavfi -i "testsrc=size=352x288:rate=25" -frames:v 10 -f image2 -c:v ppm "$tmp/f%02d.ppm"
rtpjpeg() {  # name luma-sampling
  : > "rtpjpeg_352x288_$1.mjpeg"
  : > "rtpjpeg_352x288_$1_rst.mjpeg"
  for f in "$tmp"/f*.ppm; do
    cjpeg -quality 75 -sample "$2" "$f" >> "rtpjpeg_352x288_$1.mjpeg"
    cjpeg -quality 75 -sample "$2" -restart 1 "$f" >> "rtpjpeg_352x288_$1_rst.mjpeg"
  done
}
rtpjpeg 422 2x1
rtpjpeg 420 2x2
rm -rf "$tmp"

# MPEG-4 Part 2 elementary stream, simple profile.
ff -f lavfi -i "testsrc=size=352x288:rate=25" -t 2 -pix_fmt yuv420p -c:v mpeg4 -bf 0 -g 25 -q:v 8 -f m4v mpeg4_352x288.m4v

# 8 kHz mono audio: the PCM source and its G.711 and G.726 codings.
ff -f lavfi -i "aevalsrc=0.35*sin(2*PI*440*t)+0.2*sin(2*PI*1250*t):s=8000:d=4" -c:a pcm_s16le -ac 1 audio_8k.wav
ff -i audio_8k.wav -c:a pcm_alaw -f alaw audio_8k.alaw
ff -i audio_8k.wav -c:a pcm_mulaw -f mulaw audio_8k.mulaw
# RFC 3551 bit packing ("right-justified", libavcodec's g726le).
ff -i audio_8k.wav -c:a g726le -b:a 32k -f g726le audio_8k_g726_32.g726

# An alarm database in the form every database of the suite has been written
# in (SQLCipher 3's settings, key "mpqe"): later engines must still open it.
# Needs the sqlcipher command line.
rm -f alarm_sqlcipher3.mdb
sqlcipher alarm_sqlcipher3.mdb "PRAGMA key = 'mpqe'; PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 64000;
  PRAGMA cipher_hmac_algorithm = HMAC_SHA1; PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;
  CREATE TABLE [ALARM] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [DATE] TEXT NOT NULL, [TIME] TEXT NOT NULL,
                        [TYPE] TEXT, [DEVICE] TEXT, [USER] TEXT);
  INSERT INTO [ALARM] ([DATE], [TIME], [TYPE], [DEVICE], [USER])
    VALUES ('2024-01-01', '10:00:00', 'Motion Detection', 'Gate', 'admin');"

ls -l h264_* mjpeg_* rtpjpeg_* mpeg4_* audio_* alarm_*
