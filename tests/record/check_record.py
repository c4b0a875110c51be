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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--post-processor", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--schema", required=True)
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
