#!/usr/bin/python3
"""Runs the picture pipeline and its peers side by side on the same inputs.

Usage: run_bench.py <path to nvimage_bench> [work folder]

Peers: ImageMagick (/usr/bin/convert), netpbm (pamditherbw) and OpenCV
(python3-opencv, single thread). Every job runs as its own process so that
its peak memory (maximum resident set) is its own. Times are the best of
several runs (the machine may be shared, and noise only ever adds time).
Ratios are ours / peer: below 1 means we are faster or smaller.
"""
import os
import subprocess
import sys
import tempfile
import time

REPEATS = 5


def measure(cmd):
    """Best wall time (ms) and peak memory (MB) of a command, run REPEATS times."""
    times, peaks = [], []
    for _ in range(REPEATS):
        start = time.monotonic()
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        times.append((time.monotonic() - start) * 1000.0)
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
        if status != 0:
            raise SystemExit("failed (%d): %s\n%s" % (status, " ".join(cmd), err))
        peaks.append(usage.ru_maxrss / 1024.0)
    return min(times), max(peaks)


def ours_kernel(bench, picture, name, repeats=5):
    """Best over REPEATS processes of the in-process median of one kernel (ms)."""
    best = float("inf")
    for _ in range(REPEATS):
        out = subprocess.run([bench, "kernel", picture, name, str(repeats)], check=True, capture_output=True,
                             text=True).stdout
        best = min(best, float(out.split("median_ms")[1].split()[0]))
    return best


OPENCV = r"""
import cv2, sys, time
cv2.setNumThreads(1)
img = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
def med(f, n=5):
    t = []
    for _ in range(n):
        s = time.perf_counter(); f(); t.append((time.perf_counter() - s) * 1000)
    return min(t)
print("otsu", med(lambda: cv2.threshold(img, 0, 255, cv2.THRESH_BINARY + cv2.THRESH_OTSU)))
print("adaptive", med(lambda: cv2.adaptiveThreshold(img, 255, cv2.ADAPTIVE_THRESH_MEAN_C, cv2.THRESH_BINARY, 65, 0)))
"""


def row(name, ours, peer, unit="ms"):
    ratio = ours / peer if peer > 0 else float("inf")
    print("%-60s ours %9.1f %s   peer %9.1f %s   ratio %6.3f" % (name, ours, unit, peer, unit, ratio))


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    bench = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="nvimage-bench-")
    os.makedirs(work, exist_ok=True)
    photo = os.path.join(work, "photo.jpg")
    gray = os.path.join(work, "gray.pgm")
    bw = os.path.join(work, "bw.png")
    out = os.path.join(work, "out.pbm")
    convert = "/usr/bin/convert"
    if not os.path.exists(photo):
        subprocess.run([bench, "make-photo", photo, "4000", "3000"], check=True)
    if not os.path.exists(gray):
        subprocess.run([bench, "make-gray", gray, "4000", "3000"], check=True)
    subprocess.run([convert, "-size", "1x1", "xc:black", "xc:white", "+append", "-type", "Palette", bw], check=True)
    print("inputs in %s: photo.jpg %d bytes, gray.pgm 4000x3000" % (work, os.path.getsize(photo)))

    print("\n== end to end: 4000x3000 JPEG -> 832 dots, Floyd-Steinberg (process wall time, peak memory)")
    ours_t, ours_m = measure([bench, "e2e", photo, "832", "0"])
    im_t, im_m = measure([convert, photo, "-sample", "832x", "-colorspace", "Gray", "-dither", "FloydSteinberg",
                          "-remap", bw, out])
    row("time vs ImageMagick (goal <= 0.5)", ours_t, im_t)
    row("peak memory vs ImageMagick (goal <= 0.5)", ours_m, im_m, "MB")

    print("\n== kernels on a 4000x3000 gray picture (ours: the kernel alone, in-process)")
    decode = ours_kernel(bench, gray, "decode")
    fs = ours_kernel(bench, gray, "dither0")
    # ImageMagick's PBM writer dithers by itself, so both runs write nothing.
    im_fs, _ = measure([convert, gray, "-dither", "FloydSteinberg", "-remap", bw, "null:"])
    im_io, _ = measure([convert, gray, "null:"])
    row("Floyd-Steinberg vs ImageMagick net of decoding (goal <= 0.1)", fs, max(im_fs - im_io, 0.001))
    pam_fs, _ = measure(["pamditherbw", "-fs", gray])
    pam_io, _ = measure(["pamditherbw", "-threshold", gray])
    row("Floyd-Steinberg vs pamditherbw -fs net of -threshold", fs, max(pam_fs - pam_io, 0.001))
    bayer = ours_kernel(bench, gray, "dither7")
    pam_b, _ = measure(["pamditherbw", "-dither8", gray])
    row("Bayer vs pamditherbw -dither8 net of -threshold", bayer, max(pam_b - pam_io, 0.001))
    names = {1: "ordered", 2: "Burkes", 3: "Stucki", 4: "Jarvis-Judice-Ninke", 5: "Sierra", 6: "Stevenson-Arce"}
    for m in range(1, 7):
        t = ours_kernel(bench, gray, "dither%d" % m)
        goal = " (goal <= 3)" if m not in (1,) else ""
        row("%s vs our Floyd-Steinberg%s" % (names[m], goal), t, fs)
    cv = subprocess.run(["/usr/bin/python3", "-c", OPENCV, gray], check=True, capture_output=True, text=True).stdout
    cv_times = dict((line.split()[0], float(line.split()[1])) for line in cv.splitlines() if line.strip())
    row("ComputeGlobalThreshold vs OpenCV Otsu (goal <= 2)", ours_kernel(bench, gray, "threshold"), cv_times["otsu"])
    row("BinarizeAdaptive vs adaptiveThreshold 65 (goal <= 2)", ours_kernel(bench, gray, "adaptive"),
        cv_times["adaptive"])
    print("(our decoding of the gray picture alone: %.1f ms)" % decode)

    print("\n== tall pictures, 832 dots wide (end to end, Floyd-Steinberg)")
    for height in (1000, 2500, 5000, 10000):
        tall = os.path.join(work, "tall%d.pgm" % height)
        if not os.path.exists(tall):
            subprocess.run([bench, "make-gray", tall, "832", str(height)], check=True)
        t, m = measure([bench, "e2e", tall, "832", "0"])
        print("832 x %-6d  %8.1f ms  peak %6.1f MB" % (height, t, m))


if __name__ == "__main__":
    main()
