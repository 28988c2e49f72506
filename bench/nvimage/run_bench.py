#!/usr/bin/python3
"""Runs the picture pipeline and its peers side by side on the same inputs.

Usage: run_bench.py <path to nvimage_bench> [work folder] [--smoke]

Peers: ImageMagick (/usr/bin/convert, one thread), netpbm (pamditherbw) and
OpenCV (python3-opencv, one thread); a missing peer is skipped and named.
The "limit" row is the plainest scalar Floyd-Steinberg loop (in
nvimage_bench): every kernel is also given as a ratio of it. Every job runs
as its own process so that its peak memory (maximum resident set) is its
own. Times are the best of several runs (the machine may be shared, and
noise only ever adds time). Ratios are ours / peer: below 1 means we are
faster or smaller.

--smoke runs every job once on small inputs: it shows that the benchmark and
its peers still run and print their figures; the figures then mean nothing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

CONVERT = "/usr/bin/convert"
PYTHON = "/usr/bin/python3"
# ImageMagick spreads its work over every core by default; one thread makes
# it a peer of our single-threaded pipeline and steadies its figures.
IM_ONE_THREAD = ["-limit", "thread", "1"]

FULL = {"photo": (4000, 3000), "gray": (4000, 3000), "tall": (1000, 2500, 5000, 10000), "repeats": 5}
SMOKE = {"photo": (1000, 750), "gray": (400, 300), "tall": (100,), "repeats": 1}
REPEATS = FULL["repeats"]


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


def ours_kernel(bench, picture, name):
    """Best over REPEATS processes of the in-process median of one kernel (ms),
    and the other lines the kernel printed."""
    best, extra = float("inf"), {}
    for _ in range(REPEATS):
        out = subprocess.run([bench, "kernel", picture, name, str(REPEATS)], check=True, capture_output=True,
                             text=True).stdout
        fields = dict(line.split(None, 1) for line in out.splitlines() if line.strip())
        ms = float(fields.pop("median_ms"))
        if ms < best:
            best, extra = ms, fields
    return best, extra


OPENCV = r"""
import cv2, sys, time
cv2.setNumThreads(1)
img = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
def med(f, n=int(sys.argv[2])):
    t = []
    for _ in range(n):
        s = time.perf_counter(); f(); t.append((time.perf_counter() - s) * 1000)
    return min(t)
print("version", cv2.__version__)
print("otsu", med(lambda: cv2.threshold(img, 0, 255, cv2.THRESH_BINARY + cv2.THRESH_OTSU)))
print("adaptive", med(lambda: cv2.adaptiveThreshold(img, 255, cv2.ADAPTIVE_THRESH_MEAN_C, cv2.THRESH_BINARY, 65, 0)))
"""


def row(name, ours, peer=None, limit=None, unit="ms"):
    """One figure: ours, the peer's and ours / peer; with limit, also ours / limit."""
    line = "%-58s ours %9.1f %s" % (name, ours, unit)
    if peer is None:
        line += "   peer %9s %s   ratio %6s" % ("-", unit, "-")
    else:
        line += "   peer %9.1f %s   ratio %6.3f" % (peer, unit, ours / peer if peer > 0 else float("inf"))
    if limit is not None:
        line += "   vs limit %6.3f" % (ours / limit if limit > 0 else float("inf"))
    print(line)


def find_peers():
    """The peers present, with their versions; names the missing ones."""
    peers = {}
    if os.path.exists(CONVERT):
        version = subprocess.run([CONVERT, "-version"], capture_output=True, text=True).stdout
        if "ImageMagick" in version:
            peers["im"] = version.splitlines()[0].replace("Version: ", "")
    if shutil.which("pamditherbw"):
        version = subprocess.run(["pamditherbw", "-version"], capture_output=True, text=True).stderr
        peers["pam"] = version.splitlines()[0].split("Version: ")[-1] if version else "netpbm"
    if os.path.exists(PYTHON):
        probe = subprocess.run([PYTHON, "-c", "import cv2; print(cv2.__version__)"], capture_output=True, text=True)
        if probe.returncode == 0:
            peers["cv"] = "OpenCV " + probe.stdout.strip()
    names = {"im": "ImageMagick (%s)" % CONVERT, "pam": "netpbm (pamditherbw)", "cv": "OpenCV (python3-opencv)"}
    for key, name in names.items():
        if key in peers:
            print("peer %-28s %s" % (name, peers[key]))
        else:
            print("peer %-28s skipped: not installed (scripts/install-deps.sh bench installs it)" % name)
    return peers


def main():
    global REPEATS
    args = [a for a in sys.argv[1:] if a != "--smoke"]
    sizes = SMOKE if "--smoke" in sys.argv[1:] else FULL
    REPEATS = sizes["repeats"]
    if not args:
        raise SystemExit(__doc__)
    bench = os.path.abspath(args[0])
    work = args[1] if len(args) > 1 else tempfile.mkdtemp(prefix="nvimage-bench-")
    os.makedirs(work, exist_ok=True)
    pw, ph = sizes["photo"]
    gw, gh = sizes["gray"]
    photo = os.path.join(work, "photo%dx%d.jpg" % (pw, ph))
    gray = os.path.join(work, "gray%dx%d.pgm" % (gw, gh))
    bw = os.path.join(work, "bw.png")
    out = os.path.join(work, "out.pbm")
    if not os.path.exists(photo):
        subprocess.run([bench, "make-photo", photo, str(pw), str(ph)], check=True)
    if not os.path.exists(gray):
        subprocess.run([bench, "make-gray", gray, str(gw), str(gh)], check=True)
    peers = find_peers()
    im = "im" in peers
    if im:
        subprocess.run([CONVERT, "-size", "1x1", "xc:black", "xc:white", "+append", "-type", "Palette", bw],
                       check=True)
    print("inputs in %s: JPEG %dx%d %d bytes, gray %dx%d" % (work, pw, ph, os.path.getsize(photo), gw, gh))

    print("\n== end to end: %dx%d JPEG -> 832 dots, Floyd-Steinberg (process wall time, peak memory)" % (pw, ph))
    # As the download reads a picture: scaled to the printer's width while
    # it is decoded. Whole: decoded at full size, then scaled.
    ours_t, ours_m = measure([bench, "e2e", photo, "832", "0"])
    whole_t, whole_m = measure([bench, "e2e-whole", photo, "832", "0"])
    im_t = im_m = None
    if im:
        im_t, im_m = measure([CONVERT] + IM_ONE_THREAD + [photo, "-sample", "832x", "-colorspace", "Gray", "-dither",
                                                          "FloydSteinberg", "-remap", bw, out])
    row("time vs ImageMagick, one thread (goal <= 0.1)", ours_t, im_t)
    row("peak memory vs ImageMagick, one thread (goal <= 0.2)", ours_m, im_m, unit="MB")
    row("  decoded whole, then scaled: time", whole_t, im_t)
    row("  decoded whole, then scaled: peak memory", whole_m, im_m, unit="MB")
    def once(job):
        return dict(line.split(None, 1) for line in subprocess.run(
            [bench, job, photo, "832", "0"], check=True, capture_output=True, text=True).stdout.splitlines()
            if line.strip())
    split, whole = once("e2e"), once("e2e-whole")
    print("  where the time goes (in-process, one run): read and decode with scaling %s ms, "
          "conversion and raster %s ms; same command as decoded whole: %s" % (
              split["decode_ms"], split["convert_ms"], "yes" if split["hash"] == whole["hash"] else "NO"))

    print("\n== kernels on a %dx%d gray picture (ours: the kernel alone, in-process)" % (gw, gh))
    decode, _ = ours_kernel(bench, gray, "decode")
    limit, check = ours_kernel(bench, gray, "limit")
    print("%-58s      %9.1f ms   same bits as ours: %s" % ("limit: plain scalar Floyd-Steinberg loop", limit,
                                                          "yes" if check.get("same_bits") == "1" else "NO"))
    # Taken in turn with the limit in one process: the ratio holds when the
    # machine's speed drifts between the rows below.
    print("%-58s ours %9.1f ms   in turn with the limit, ratio %6.3f" % (
        "Floyd-Steinberg vs the limit (goal <= 1.1)", float(check["ours_ms"]), float(check["ratio"])))
    fs, _ = ours_kernel(bench, gray, "dither0")
    if im:
        # ImageMagick's PBM writer dithers by itself, so both runs write nothing.
        im_fs, _ = measure([CONVERT] + IM_ONE_THREAD + [gray, "-dither", "FloydSteinberg", "-remap", bw, "null:"])
        im_io, _ = measure([CONVERT] + IM_ONE_THREAD + [gray, "null:"])
        row("Floyd-Steinberg vs ImageMagick net of decoding", fs, max(im_fs - im_io, 0.001), limit)
    bayer, _ = ours_kernel(bench, gray, "dither7")
    if "pam" in peers:
        pam_fs, _ = measure(["pamditherbw", "-fs", gray])
        pam_io, _ = measure(["pamditherbw", "-threshold", gray])
        row("Floyd-Steinberg vs pamditherbw -fs net of -threshold", fs, max(pam_fs - pam_io, 0.001), limit)
        pam_b, _ = measure(["pamditherbw", "-dither8", gray])
        row("Bayer vs pamditherbw -dither8 net of -threshold", bayer, max(pam_b - pam_io, 0.001), limit)
    else:
        row("Bayer", bayer, limit=limit)
    names = {1: "ordered", 2: "Burkes", 3: "Stucki", 4: "Jarvis-Judice-Ninke", 5: "Sierra", 6: "Stevenson-Arce"}
    for m in range(1, 7):
        t, _ = ours_kernel(bench, gray, "dither%d" % m)
        goal = " (goal <= 2)" if m != 1 else ""
        row("%s vs our Floyd-Steinberg%s" % (names[m], goal), t, fs, limit)
    threshold, _ = ours_kernel(bench, gray, "threshold")
    adaptive, _ = ours_kernel(bench, gray, "adaptive")
    cv_times = {}
    if "cv" in peers:
        cv = subprocess.run([PYTHON, "-c", OPENCV, gray, str(REPEATS)], check=True, capture_output=True,
                            text=True).stdout
        cv_times = dict((line.split()[0], float(line.split()[1])) for line in cv.splitlines()
                        if line.strip() and not line.startswith("version"))
    row("ComputeGlobalThreshold vs OpenCV Otsu (goal <= 2)", threshold, cv_times.get("otsu"), limit)
    row("BinarizeAdaptive vs adaptiveThreshold 65 (goal <= 2)", adaptive, cv_times.get("adaptive"), limit)
    print("(our decoding of the gray picture alone: %.1f ms)" % decode)

    print("\n== tall pictures, 832 dots wide (end to end, Floyd-Steinberg)")
    for height in sizes["tall"]:
        tall = os.path.join(work, "tall%d.pgm" % height)
        if not os.path.exists(tall):
            subprocess.run([bench, "make-gray", tall, "832", str(height)], check=True)
        t, m = measure([bench, "e2e", tall, "832", "0"])
        print("832 x %-6d  %8.1f ms  peak %6.1f MB" % (height, t, m))

    print("\n== JPEG 2000, one tile of 32768 x 2048 in three components, read scaled to 576 dots "
          "(process wall time, peak memory)")
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    for name, path in (("black, whole (361 bytes)", os.path.join(here, "black_32768x2048.j2k")),
                       ("packets missing (346 bytes)",
                        os.path.join(root, "tests", "nvimage", "fixtures", "damaged", "jpeg2000_packets_missing.j2k"))):
        t, m = measure([bench, "read-scaled", path, "576"])
        out = subprocess.run([bench, "read-scaled", path, "576"], check=True, capture_output=True, text=True).stdout
        fields = dict(line.split(None, 1) for line in out.splitlines() if line.strip())
        print("j2k 32768 x 2048 %-28s %8.1f ms  peak %6.1f MB  %s" % (
            name, t, m, "read as " + fields["size"] if fields["read"] == "1" else "refused"))


if __name__ == "__main__":
    main()
