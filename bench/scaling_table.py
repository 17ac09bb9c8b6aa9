#!/usr/bin/python3
"""The table of bench/scaling.sh from its raw lines (key=value pairs, one run per line)."""
import math
import sys

LABELS = {
    "direct-simplicial": "direct, simplicial (CHOLMOD)",
    "direct-supernodal": "direct, supernodal (CHOLMOD + OpenBLAS)",
    "direct-steps": "direct, supernodal, fused steps",
    "cg-jacobi": "cg + jacobi",
    "cg-multigrid": "cg + multigrid",
    "petsc": "petsc (default: cg + hypre BoomerAMG)",
    "petsc:-ksp_type cg -pc_type gamg": "petsc cg + gamg",
    "fenics": "FEniCS (MUMPS LU)",
    "fenicsmumps": "FEniCS (MUMPS LU)",
    "fenicspetsc-lu": "FEniCS (PETSc's LU)",
}


def parse(line):
    # A method may hold spaces ("petsc:-ksp_type cg ..."): it runs to the next key.
    fields, key = {}, None
    for token in line.split():
        if "=" in token and not token.startswith("-"):
            key, value = token.split("=", 1)
            fields[key] = value
        elif key:
            fields[key] += " " + token
    return fields


def duration(seconds):
    """Three digits, in ms below a second."""
    return f"{seconds * 1e3:.3g} ms" if seconds < 1.0 else f"{seconds:.3g} s"


def main():
    # A run that did not finish (stopped by hand, or failed) leaves a line without figures.
    runs = [parse(line) for line in open(sys.argv[1]) if not line.startswith("triad")]
    runs = [r for r in runs if "setup" in r]
    steps = int(sys.argv[2])
    direct = {r["level"]: float(r["coffee"]) for r in runs
              if r.get("method") == "direct-simplicial" and r.get("threads") == "1"}
    print("| refine | nodes | method | threads (ranks) | set-up | per step | median step | "
          f"{steps} steps + set-up | iterations per step | peak memory | coffee average | "
          "difference to direct | load |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in runs:
        setup, step = float(r["setup"]), float(r["step"])
        median = duration(float(r["step_median"])) if "step_median" in r else ""  # older results lack it
        threads = r.get("threads", "1")
        label = LABELS.get(r["method"], r["method"])
        if r["method"] == "fenics":
            threads = f"{r['ranks']} rank{'s' if r['ranks'] != '1' else ''}"
            label = "FEniCS (PETSc's LU)" if r.get("solver") == "petsc-lu" else "FEniCS (MUMPS LU)"
        iterations = float(r["iterations"])
        capped = int(r.get("capped", "0"))
        its = f"{iterations:.1f}" + (f" ({capped} at the cap)" if capped else "")
        coffee = float(r["coffee"])
        difference = coffee - direct[r["level"]] if r["level"] in direct else float("nan")
        print(f"| {r['level']} | {int(r['nodes']):,} | {label} | {threads} | "
              f"{duration(setup)} | {duration(step)} | {median} | {duration(setup + steps * step)} | {its} | "
              f"{float(r['peak_mb']):.0f} MB | {coffee:.10f} | {difference:.1e} | {r.get('load', '')} |")
    fit_exponents(runs)


def fit_exponents(runs):
    """Per method and thread count, p in time per step ~ nodes^p, least squares over refine 2 and up."""
    groups = {}
    for r in runs:
        if int(r["level"]) >= 2:
            key = (r["method"] + r.get("solver", ""), r.get("ranks", r.get("threads", "1")))
            groups.setdefault(key, []).append((math.log(int(r["nodes"])), math.log(float(r["step"]))))
    print()
    print("| method | threads (ranks) | time per step ~ nodes^p, refine 2 and up: p |")
    print("|---|---|---|")
    for (method, threads), points in groups.items():
        if len(points) < 2:
            continue
        mx = sum(x for x, _ in points) / len(points)
        my = sum(y for _, y in points) / len(points)
        p = sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)
        print(f"| {LABELS.get(method, method)} | {threads} | {p:.2f} |")


if __name__ == "__main__":
    main()
