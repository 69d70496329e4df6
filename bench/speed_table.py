#!/usr/bin/env python3
"""Where a sysop waits, side by side in one run: every row of the speed table
against the tool a Linux user would pick instead, whole processes, printed
as ratios (above 1: TARN is faster).

    bench/speed_table.py BIN_DIR [--runs N] [--rows crunch,index,gateway]
                         [--large MIB,...] [--out DIR] [--baseline CRUNCH]

--rows expand gives the crunch expansion rows alone; --baseline names another
crunch program (an earlier build) whose expansion is timed in the same rounds,
for a before/after comparison under the same load.

crunch writes its output under a temporary name, fsyncs it and renames it;
gzip and pigz only write: --out /dev/shm shows the figures without the
disk's part. BIN_DIR holds the Release programs (crunch, tarnedit, tovenet, index_bench,
gateway_scale; ./scripts/bench.sh builds them in build-bench/bin). Each
figure is the median of N runs (default 5) taken round-robin: one run of
every contender, then the next round, so that a change of the machine's
load falls on all of them alike. Corpus totals add the medians of the
files. Pinned with taskset to the first cores of this process's affinity
(one, two, or all). gzip, pigz and taskset come from Debian packages; the
script installs gzip and pigz with apt-get when they are missing and it
runs as root. The corpus rows skip without ../shared/data/corpus.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "shared", "data", "corpus")


def need(tool, package):
    if shutil.which(tool):
        return True
    if os.geteuid() == 0 and shutil.which("apt-get"):
        subprocess.run(["apt-get", "install", "-y", "-q", package], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return shutil.which(tool) is not None


def cores(n):
    mine = sorted(os.sched_getaffinity(0))
    return ",".join(str(c) for c in mine[:n])


def timed(cmd, cpus, stdin=None, stdout=None, env=None, cwd=None):
    """Seconds of one whole process (pinned to cpus); stdout names a file
    the output goes to, as crunch writes its own."""
    full = ["taskset", "-c", cpus] + cmd
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    t0 = time.perf_counter()
    r = subprocess.run(full, input=stdin, stdout=out, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
    t = time.perf_counter() - t0
    if stdout:
        out.close()
    if r.returncode not in (0,):
        raise SystemExit(f"failed ({r.returncode}): {' '.join(cmd)}")
    return t


def rounds(contenders, runs):
    """contenders: name -> function giving seconds. Medians, round-robin."""
    times = {k: [] for k in contenders}
    for _ in range(runs):
        for k, f in contenders.items():
            times[k].append(f())
    return {k: statistics.median(v) for k, v in times.items()}


def env_with(**kw):
    e = dict(os.environ)
    e.pop("CRUNCH_THREADS", None)
    e.update({k: str(v) for k, v in kw.items()})
    return e


def corpus_files():
    out = []
    for d, _, fs in os.walk(CORPUS):
        for f in fs:
            if not f.endswith(".md"):
                out.append(os.path.join(d, f))
    return sorted(out)


def crunch_rows(b, runs, tmp, large, outdir, expand_only=False, baseline=""):
    files = corpus_files()
    if not files:
        print("no corpus: crunch rows skipped")
        return
    crunch = os.path.join(b, "crunch")
    one, two, every = cores(1), cores(2), cores(len(os.sched_getaffinity(0)))
    nall = len(os.sched_getaffinity(0))
    total = {}
    per_file = {}

    def add(key, f, t):
        total[key] = total.get(key, 0.0) + t
        per_file.setdefault(key, {})[f] = t

    for i, f in enumerate(files):
        name = os.path.basename(f)
        gz = os.path.join(tmp, "f.gz")
        with open(gz, "wb") as o:
            subprocess.run(["gzip", "-f", "-6", "-c", f], stdout=o, check=True)
        cr = {m: os.path.join(tmp, f"f.{m}") for m in ("E", "EF", "ED", "ES")}
        for m, p in cr.items():
            subprocess.run([crunch, m, f, p], check=True)
            subprocess.run([crunch, "D", p, os.path.join(tmp, "f.out")], check=True)
            if open(os.path.join(tmp, "f.out"), "rb").read() != open(f, "rb").read():
                raise SystemExit(f"round trip of {m} failed on {f}")
            if baseline:
                subprocess.run([baseline, "D", p, os.path.join(tmp, "f.out")], check=True)
                if open(os.path.join(tmp, "f.out"), "rb").read() != open(f, "rb").read():
                    raise SystemExit(f"the baseline's expansion of {m} differs on {f}")
        # The same output for one thread and for many.
        subprocess.run([crunch, "ES", f, os.path.join(tmp, "f.ES1")], check=True, env=env_with(CRUNCH_THREADS=1))
        if open(os.path.join(tmp, "f.ES1"), "rb").read() != open(cr["ES"], "rb").read():
            raise SystemExit(f"one thread and many differ on {f}")
        out = os.path.join(outdir or tmp, "o")
        c = {} if expand_only else {
            "gzip1": lambda: timed(["gzip", "-f", "-6", "-c", f], one, stdout=out),
            "es1": lambda: timed([crunch, "ES", f, out], one, env=env_with(CRUNCH_THREADS=1)),
            "gzip2": lambda: timed(["gzip", "-f", "-6", "-c", f], two, stdout=out),
            "pigz2": lambda: timed(["pigz", "-f", "-6", "-p", "2", "-c", f], two, stdout=out),
            "es2": lambda: timed([crunch, "ES", f, out], two, env=env_with()),
            "pigzN": lambda: timed(["pigz", "-f", "-6", "-p", str(nall), "-c", f], every, stdout=out),
            "esN": lambda: timed([crunch, "ES", f, out], every, env=env_with()),
        }
        c["gunzip"] = lambda: timed(["gzip", "-d", "-c", gz], one, stdout=out)
        for m in ("E", "EF", "ED", "ES"):
            c["x" + m] = (lambda m=m: timed([crunch, "D", cr[m], out], one))
            if baseline:
                c["b" + m] = (lambda m=m: timed([baseline, "D", cr[m], out], one))
        for k, t in rounds(c, runs).items():
            add(k, name, t)
        print(f"  {i + 1}/{len(files)} {name}", file=sys.stderr)

    def ratio(a, b):
        return total[a] / total[b]

    rows = [] if expand_only else [
        ("crunch ES compress, one thread, vs gzip -6", f"{ratio('gzip1', 'es1'):.2f}", "1.2"),
        ("crunch ES compress, two cores, vs gzip -6 / pigz -6",
         f"{ratio('gzip2', 'es2'):.2f} / {ratio('pigz2', 'es2'):.2f}", "1.5 / 1.0"),
        (f"crunch ES compress, all {nall} cores, vs pigz -6 (corpus)", f"{ratio('pigzN', 'esN'):.2f}", "1.0"),
    ]
    for x, who in [("x", "")] + ([("b", " (baseline)")] if baseline else []):
        rows.append((f"crunch ES expand vs gunzip{who}", f"{ratio('gunzip', x + 'ES'):.2f}", "2.0"))
        worst = []
        for m in ("E", "EF", "ED"):
            w = min(files, key=lambda f: per_file["gunzip"][os.path.basename(f)] / per_file[x + m][os.path.basename(f)])
            n = os.path.basename(w)
            worst.append(f"{n} {per_file['gunzip'][n] / per_file[x + m][n]:.2f}")
        rows.append((f"crunch E / EF / ED expand vs gunzip (total){who}",
                     " / ".join(f"{ratio('gunzip', x + m):.2f}" for m in ("E", "EF", "ED")), "0.75 each"))
        rows.append((f"  slowest file against gunzip, E / EF / ED{who}", " / ".join(worst), "above 0.5"))
    for mib in [] if expand_only else large:
        big = os.path.join(tmp, "big")
        with open(big, "wb") as o:
            data = b"".join(open(f, "rb").read() for f in files)
            left = mib << 20
            while left > 0:
                o.write(data[:left])
                left -= len(data[:left])
        out = os.path.join(outdir or tmp, "o")
        m = rounds({
            "pigz": lambda: timed(["pigz", "-f", "-6", "-p", str(nall), "-c", big], every, stdout=out),
            "es": lambda: timed([crunch, "ES", big, out], every, env=env_with()),
        }, max(1, runs // 2))
        rows.append((f"crunch ES compress, all {nall} cores, vs pigz -6 ({mib} MiB of the corpus)",
                     f"{m['pigz'] / m['es']:.2f} ({m['es']:.2f} s / {m['pigz']:.2f} s)", "1.0"))
        os.unlink(big)
    return rows


def index_rows(b, runs, tmp):
    tarnedit, index_bench = os.path.join(b, "tarnedit"), os.path.join(b, "index_bench")
    one = cores(1)
    rows = []
    for kind in ("random", "prefix"):
        for n in (333334, 1060000):
            d = os.path.join(tmp, f"{kind}-{n}")
            os.makedirs(d)
            subprocess.run([index_bench, "make", str(n), kind], cwd=d, check=True)
            c = {"tarnedit": lambda: timed([tarnedit], one, stdin=b"ip", cwd=d)}
            if n == 333334:
                c["sort"] = lambda: timed(["sort", "keys.txt", "-o", "sorted"], one, cwd=d,
                                          env=env_with(LC_ALL="C"))
            m = rounds(c, runs if n == 333334 else max(1, runs // 2))
            size = os.path.getsize(os.path.join(d, "NODELIST.BPL"))
            if n == 333334:
                rows.append((f"Index / Primary, 1 000 002 keys ({kind} names), vs sort (LC_ALL=C)",
                             f"{m['sort'] / m['tarnedit']:.2f} ({m['tarnedit']:.2f} s / {m['sort']:.2f} s)", "0.5"))
                small = m["tarnedit"]
            else:
                rows.append((f"Index / Primary, 1 060 000 records ({kind} names; {size / 1e6:.0f} MB of index)",
                             f"{m['tarnedit']:.2f} s ({m['tarnedit'] / small:.2f}x the time for 3.18x the records)",
                             "about 5 s, linear"))
            if kind == "random" and n == 333334:
                # The record editor's Find of a name no record holds: a pass
                # over every record.
                m = rounds({
                    "find": lambda: timed([tarnedit], one, stdin=b"npfzzqqzz\r\x1b\x1b\x1b", cwd=d),
                    "grep": lambda: grep_c(one, d),
                }, runs)
                find_row = ("record editor Find over 333 334 records vs grep -c",
                            f"{m['grep'] / m['find']:.2f} ({m['find']:.3f} s / {m['grep']:.3f} s)", "0.5")
            shutil.rmtree(d)
    rows.append(find_row)
    return rows


def grep_c(cpus, d):
    # grep -c exits 1 when nothing matches: timed here without the check.
    t0 = time.perf_counter()
    subprocess.run(["taskset", "-c", cpus, "grep", "-c", "zzqqzz", "nodelist.dat"], cwd=d,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - t0


def gateway_rows(b, runs, tmp):
    # gateway_scale's own folder, /tmp/tarn-gateway-scale (on the disk here)
    # and /dev/shm/tarn-gateway-scale (tmpfs, where fsync costs nothing):
    # their paths fit the 49 characters a packet's path may take in a
    # subject.
    rows = []
    places = [("disk", {})]
    if os.path.isdir("/dev/shm"):
        places.append(("tmpfs", {"TARN_SCALE_DIR": "/dev/shm"}))
    for where, extra in places:
        r = subprocess.run(["taskset", "-c", cores(1), os.path.join(b, "gateway_scale"), os.path.join(b, "tovenet"),
                            "10000", "100000"], capture_output=True, text=True,
                           env=env_with(TARN_RUNS=1, **extra))
        for line in r.stdout.splitlines():
            w = line.split()
            if w and w[0] in ("export", "import"):
                ratio = line.split("ratio ")[1].split(";")[0]
                per = line.split("time per message ")[1].split("x")[0]
                what = "creating" if w[0] == "export" else "reading and deleting"
                count = f"{int(w[1]):,}".replace(",", " ")
                rows.append((f"tovenet {w[0]}, {count} messages, vs {what} the same files ({where})",
                             f"{ratio} ({w[2]} s; per message {per}x that at 10 000)",
                             "0.5" if w[0] == "export" else "0.66"))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--rows", default="crunch,index,gateway",
                    help="any of crunch, expand (crunch's expansion rows alone), index, gateway")
    ap.add_argument("--large", default="16,64")
    ap.add_argument("--out", default="",
                    help="folder for the compressors' outputs (default: the temporary folder); "
                         "/dev/shm takes the cost of crunch's fsync of its output out of the figures")
    ap.add_argument("--baseline", default="",
                    help="another crunch program whose expansion is timed in the same rounds")
    a = ap.parse_args()
    b = os.path.abspath(a.bin)
    if a.baseline:
        a.baseline = os.path.abspath(a.baseline)
    for tool, pkg in (("gzip", "gzip"), ("pigz", "pigz"), ("taskset", "util-linux")):
        if not need(tool, pkg):
            raise SystemExit(f"{tool} is needed (Debian package {pkg})")
    load = os.getloadavg()
    print(f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {os.cpu_count()} processors, "
          f"load {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}, median of {a.runs} round-robin runs, "
          f"outputs in {a.out or tempfile.gettempdir()}", flush=True)
    print("| what | now | target |\n|---|---|---|", flush=True)
    with tempfile.TemporaryDirectory() as tmp:
        wanted = a.rows.split(",")
        parts = [("crunch", lambda: crunch_rows(b, a.runs, tmp, [int(x) for x in a.large.split(",") if x], a.out,
                                                baseline=a.baseline)),
                 ("expand", lambda: crunch_rows(b, a.runs, tmp, [], a.out, expand_only=True, baseline=a.baseline)),
                 ("index", lambda: index_rows(b, a.runs, tmp)),
                 ("gateway", lambda: gateway_rows(b, a.runs, tmp))]
        for name, part in parts:
            if name in wanted:
                for what, now, target in part() or []:
                    print(f"| {what} | {now} | {target} |", flush=True)
    load = os.getloadavg()
    print(f"load at the end {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")


if __name__ == "__main__":
    main()
