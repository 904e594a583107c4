// Loads an XLSX file with SheetJS (XLSX.read of the file's bytes, every cell parsed) and counts the
// cells holding a value, RUNS times, and prints "seconds<TAB>peak_bytes<TAB>cells": the fastest
// run's wall time, the peak resident memory above what the process held before, and the cells read.
// node sheetjs_load.js FILE [RUNS]   (NODE_PATH names the folder holding the xlsx package)
"use strict";
const fs = require("fs");
const XLSX = require("xlsx");

const path = process.argv[2];
const runs = process.argv.length > 3 ? parseInt(process.argv[3], 10) : 3;

function read() {
  const book = XLSX.read(fs.readFileSync(path), { type: "buffer", dense: false });
  let cells = 0;
  for (const name of book.SheetNames) {
    const sheet = book.Sheets[name];
    for (const key in sheet) if (key[0] !== "!" && sheet[key].v !== undefined) ++cells;
  }
  return cells;
}

const before = process.resourceUsage().maxRSS;
let best = Infinity;
let cells = 0;
for (let i = 0; i < runs; ++i) {
  const start = process.hrtime.bigint();
  cells = read();
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  best = Math.min(best, seconds);
}
const peak = (process.resourceUsage().maxRSS - before) * 1024;
process.stdout.write(`${best.toFixed(6)}\t${peak}\t${cells}\n`);
