#!/usr/bin/env python3
"""The record beside a node report, as other software reads it: valid against the schema kept in
docs/, read by Python's json, its digests those of hashlib and its counts those of the inputs."""
import argparse
import csv
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def expect_presence_ess(record, report, expect, defined=True):
    """Every node with a parameter present in some kept samples but not all is listed, on the key of
    its row, in node order; such a parameter has an ESS where one is defined (six kept samples or
    more), null elsewhere."""
    with open(report, newline="") as f:
        rows = {int(row["ID"]): row for row in csv.DictReader(f)}
    for node, row in rows.items():
        comes_and_goes = {parameter: 0 < float(row[absent]) < 1
                          for parameter, absent in (("beta", "P == 0"), ("scalar", "P == 1"))}
        found = next((e for e in record["presence_ess"] if e["node"] == node), None)
        expect(f"node {node}: listed", found is not None, any(comes_and_goes.values()))
        if found is None:
            continue
        expect(f"node {node}: key", found["key"], row["Md5 Sum"])
        for parameter, wanted in comes_and_goes.items():
            expect(f"node {node}: an ESS of the {parameter}'s presence", found[parameter] is not None,
                   wanted and defined)
    expect("presence ESS rows in node order", [e["node"] for e in record["presence_ess"]],
           sorted(e["node"] for e in record["presence_ess"]))


def counts_from_varrates(path, dropped, every):
    """Per kept sample, the nodes with a scale factor other than 1, above 1 and below 1, and with a
    beta other than 0, read from the VarRates file itself: a node is the set of taxa its node
    records name, its scale factor the product of its "Node" and "Branch" entries, its beta the last
    "LS_Beta" entry."""
    with open(path) as f:
        lines = f.read().splitlines()
    taxa = int(lines[0])
    nodes_at = 1 + taxa
    node_count = int(lines[nodes_at])
    clade = {}
    for line in lines[nodes_at + 1:nodes_at + 1 + node_count]:
        fields = line.split("\t")
        clade[fields[0]] = frozenset(fields[3:])
    samples = lines[nodes_at + 2 + node_count:][dropped::every]
    counts = {"scalars": [], "faster": [], "slower": [], "betas": []}
    for line in samples:
        fields = line.split("\t")
        scalar, beta = {}, {}
        for at in range(7, len(fields) - 3, 4):
            node, value, kind = clade[fields[at]], float(fields[at + 1]), fields[at + 3]
            if kind in ("Node", "Branch"):
                scalar[node] = scalar.get(node, 1.0) * value
            elif kind == "LS_Beta":
                beta[node] = value
        counts["scalars"].append(sum(v != 1 for v in scalar.values()))
        counts["faster"].append(sum(v > 1 for v in scalar.values()))
        counts["slower"].append(sum(v < 1 for v in scalar.values()))
        counts["betas"].append(sum(v != 0 for v in beta.values()))
    return counts


def expect_shifts(record, varrates, dropped, every, expect):
    """The record's shifts are the counts made from the VarRates file: its traces decoded from base
    36, and its distributions those of the traces."""
    wanted = counts_from_varrates(varrates, dropped, every)
    for kind, per_sample in wanted.items():
        given = record["shifts"][kind]
        digits = given["digits"]
        trace = [int(given["trace"][i:i + digits], 36) for i in range(0, len(given["trace"]), digits)]
        expect(f"{kind}: trace", trace, per_sample)
        distribution = [per_sample.count(k) for k in range(max(per_sample) + 1)]
        expect(f"{kind}: distribution", given["distribution"], distribution)


def check_generated(args, scratch, schema, expect):
    """A generated run of more nodes and entries, replayed in two parts side by side."""
    folder = os.path.join(scratch, "generated")
    subprocess.run([args.generate, "--out", folder, "--tips", "300", "--samples", "1200", "--entries", "30",
                    "--runs", "1", "--seed", "38"], check=True)
    subprocess.run([args.post_processor, "-q", "--threads", "2", "tree.nex", "run1.txt", "run1.log"], cwd=folder,
                   check=True)
    with open(os.path.join(folder, "run1.txt.csv.json")) as f:
        record = json.load(f)
    jsonschema.validate(record, schema, cls=jsonschema.Draft202012Validator)
    expect("generated: some sample with a slower node", len(record["shifts"]["slower"]["distribution"]) > 1, True)
    expect_shifts(record, os.path.join(folder, "run1.txt"), 0, 1, expect)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--post-processor", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--generate", required=True)
    args = parser.parse_args()
    with open(args.schema) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    with tempfile.TemporaryDirectory(prefix="check-record-") as scratch:
        for name in ("tree.nex", "run1.txt", "run1.log"):
            shutil.copy(os.path.join(args.examples, name), scratch)
        os.mkdir(os.path.join(scratch, "out"))
        subprocess.run([args.post_processor, "-q", "--burnin", "10%", "--thin", "3", "-o", "out/run1.csv",
                        "tree.nex", "run1.txt", "run1.log"], cwd=scratch, check=True)
        with open(os.path.join(scratch, "out", "run1.csv.json")) as f:
            record = json.load(f)
        jsonschema.validate(record, schema, cls=jsonschema.Draft202012Validator)
        failures = []

        def expect(what, found, wanted):
            if found != wanted:
                failures.append(f"{what}: found {found!r}, expected {wanted!r}")

        for role, name in (("tree", "tree.nex"), ("varrates", "run1.txt"), ("log", "run1.log")):
            given = record["inputs"][role]
            path = os.path.join(scratch, name)
            expect(role + " sha256", given["sha256"], sha256(path))
            expect(role + " bytes", given["bytes"], os.path.getsize(path))
            expect(role + " path", given["path"], name)
            expect(role + " path from the report", given["path_from_report"], "../" + name)
        report = os.path.join(scratch, "out", "run1.csv")
        expect("report bytes", record["report"]["bytes"], os.path.getsize(report))
        with open(report) as f:
            expect("report nodes", record["report"]["nodes"], sum(1 for _ in f) - 1)
        varrates = record["inputs"]["varrates"]
        expect("samples read", varrates["samples_read"], 1000)
        # 10% of 1,000 samples, then every 3rd of the 900 left.
        expect("samples dropped", record["options"]["burnin"]["samples_dropped"], 100)
        expect("samples kept", varrates["samples_kept"], 300)
        expect("thinning", record["options"]["thinning"], {"every": 3, "samples": None, "stride": 3})
        expect("log rows kept from", record["options"]["burnin"]["log_kept_from_iteration"],
               varrates["first_iteration_kept"])
        expect("warnings", record["warnings"]["count"], 0)
        expect_presence_ess(record, report, expect)
        expect_shifts(record, os.path.join(scratch, "run1.txt"), 100, 3, expect)
        check_generated(args, scratch, schema, expect)
        # Five samples kept: too few for an ESS, but the nodes are listed all the same.
        subprocess.run([args.post_processor, "-q", "--samples", "5", "-o", "out/five.csv", "tree.nex", "run1.txt",
                        "run1.log"], cwd=scratch, check=True)
        with open(os.path.join(scratch, "out", "five.csv.json")) as f:
            five = json.load(f)
        jsonschema.validate(five, schema, cls=jsonschema.Draft202012Validator)
        expect("nodes listed with five samples", len(five["presence_ess"]) > 0, True)
        expect_presence_ess(five, os.path.join(scratch, "out", "five.csv"), expect, defined=False)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
