#!/usr/bin/env bash
# The photo job of one 12-megapixel camera file (decode, both sizes, both JPEG encodes at
# quality 90) against ImageMagick's exact Lanczos (-filter Lanczos -define filter:blur=1
# -resize WxH!), Pillow (Image.LANCZOS) and libvips' vipsthumbnail, on a 4000 x 3000 picture
# this script makes. For each: the median time of 5 whole runs, the peak memory, the PSNR of
# each size against ImageMagick's exact Lanczos of the whole picture (before JPEG encoding),
# and the ratios to the job. Goals: 0.20 s on one thread, 0.12 s with threads, 40 MiB,
# 45 dB for both sizes.
#   bench/photo_bench.sh [path/to/bench_photo_job]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/bench/bench_common.sh"
driver="${1:-$here/build/release/bench/bench_photo_job}"
runs="${BENCH_RUNS:-5}"
python=/usr/bin/python3 # Debian's, the one python3-pil is for

need=()
command -v convert >/dev/null || need+=(imagemagick)
command -v vipsthumbnail >/dev/null || need+=(libvips-tools)
"$python" -c 'import PIL' 2>/dev/null || need+=(python3-pil)
[ -x /usr/bin/time ] || need+=(time)
bench_install "${need[@]}"
[ -x "$driver" ] || { echo "bench: no photo job driver at $driver (run ./zelvan build)" >&2; exit 1; }

bench_workdir "${TMPDIR:-/tmp}/zelvan-photo-bench.XXXXXX"
trap 'exit 130' INT TERM
cd "$work"
mkdir -p job im pil vips

# A camera-like picture: fractal plasma, softened, with sensor noise; seeded, so every run
# measures the same file.
convert -seed 14 -size 4000x3000 plasma:fractal -blur 0x2 -attenuate 0.3 +noise Gaussian \
  -quality 92 camera.jpg
# The reference: ImageMagick's exact Lanczos of the whole picture, 8 bits a channel.
convert camera.jpg -filter Lanczos -define filter:blur=1 -resize '640x480!' -depth 8 ref640.png
convert camera.jpg -filter Lanczos -define filter:blur=1 -resize '120x90!' -depth 8 ref120.png

cat >pil_job.py <<'PY'
import sys
from PIL import Image
src, out, ext = sys.argv[1:4]
im = Image.open(src)
im.load()
for w, h, name in ((640, 480, "640"), (120, 90, "120")):
    small = im.resize((w, h), Image.LANCZOS)
    if ext == "png":
        small.save(f"{out}/{name}.png")
    else:
        small.save(f"{out}/{name}.jpg", quality=90)
PY
cat >psnr.py <<'PY'
import math, sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
if a.size != b.size:
    print("size?")
    sys.exit()
pa, pb = a.tobytes(), b.tobytes()
mse = sum((x - y) * (x - y) for x, y in zip(pa, pb)) / len(pa)
print("inf" if mse == 0 else "%.1f" % (10 * math.log10(255 * 255 / mse)))
PY

# Median seconds and the largest peak memory (MiB) of $runs runs of a command.
measure() { # name, command...
  local name="$1"; shift
  local i
  : >"times.$name"
  local start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o mem.one "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }') $(cat mem.one)" >>"times.$name"
  done
  local median peak
  median=$(cut -d' ' -f1 "times.$name" | sort -n | sed -n "$(((runs + 1) / 2))p")
  peak=$(cut -d' ' -f2 "times.$name" | sort -n | tail -1)
  echo "$median $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')" >"result.$name"
}

measure job1 "$driver" camera.jpg job --threads 1
measure jobN "$driver" camera.jpg job --threads 0
measure im convert camera.jpg -filter Lanczos -define filter:blur=1 \
  \( +clone -resize '640x480!' -quality 90 -write im/640.jpg +delete \) -resize '120x90!' -quality 90 im/120.jpg
measure pil "$python" pil_job.py camera.jpg pil jpg
measure vips bash -c "vipsthumbnail camera.jpg -s '640x480!' -o '$work/vips/640.jpg[Q=90]' &&
                      vipsthumbnail camera.jpg -s '120x90!' -o '$work/vips/120.jpg[Q=90]'"

# The pixels before encoding, for the PSNR (not timed).
"$driver" camera.jpg job --threads 0 --ppm --steps 2>steps.txt
"$python" pil_job.py camera.jpg pil png
vipsthumbnail camera.jpg -s '640x480!' -o "$work/vips/640.png"
vipsthumbnail camera.jpg -s '120x90!' -o "$work/vips/120.png"
psnr() { "$python" psnr.py "$1" "$2"; }

job_time=$(cut -d' ' -f1 result.jobN)
job_mem=$(cut -d' ' -f2 result.jobN)
echo "photo job, 4000 x 3000 JPEG to 640 x 480 and 120 x 90, Lanczos-3, quality 90 (median of $runs)"
echo "  inside the job: $(cat steps.txt)"
printf '%-28s %8s %9s %9s %9s %10s %10s\n' tool "time s" "peak MiB" "PSNR 640" "PSNR 120" "time/job" "mem/job"
row() { # label, result name, psnr 640, psnr 120
  local t m
  read -r t m <"result.$2"
  printf '%-28s %8s %9s %9s %9s %10s %10s\n' "$1" "$t" "$m" "$3" "$4" \
    "$(awk -v a="$t" -v b="$job_time" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$m" -v b="$job_mem" 'BEGIN { printf "%.2f", a / b }')"
}
job640=$(psnr job/photo.ppm ref640.png)
job120=$(psnr job/thumb.ppm ref120.png)
row "zelvan photo job, 1 thread" job1 "$job640" "$job120"
row "zelvan photo job, threads" jobN "$job640" "$job120"
row "ImageMagick exact Lanczos" im reference reference
row "Pillow LANCZOS" pil "$(psnr pil/640.png ref640.png)" "$(psnr pil/120.png ref120.png)"
row "vipsthumbnail" vips "$(psnr vips/640.png ref640.png)" "$(psnr vips/120.png ref120.png)"

verdict() { awk -v v="$1" -v goal="$2" -v op="$3" 'BEGIN { ok = op == "<=" ? v <= goal : v >= goal; print ok ? "met" : "MISSED" }'; }
echo "goals: one thread $(cut -d' ' -f1 result.job1) s <= 0.20 $(verdict "$(cut -d' ' -f1 result.job1)" 0.20 '<='); threads $job_time s <= 0.12 $(verdict "$job_time" 0.12 '<=');" \
  "peak $job_mem MiB <= 40 $(verdict "$job_mem" 40 '<='); PSNR $job640 / $job120 dB >= 45 $(verdict "$(printf '%s\n%s\n' "$job640" "$job120" | sort -n | head -1)" 45 '>=')"
