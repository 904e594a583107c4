# Prints each cell of each workbook named in the list file, as R's readxl reads it, in the line
# format of readings.md:  Rscript readxl.R LIST
# Every sheet is read from A1 (cell_limits) with one type per cell (col_types "list") and texts
# untrimmed. readxl gives a date cell as a POSIXct of the day and time in UTC, turned back into its
# serial here; it gives blank and error cells alike as NA, so no error cell is printed.
suppressPackageStartupMessages(library(readxl))

esc <- function(s) {
  s <- enc2utf8(s)
  s <- gsub("\\", "\\\\", s, fixed = TRUE)
  s <- gsub("\t", "\\t", s, fixed = TRUE)
  s <- gsub("\n", "\\n", s, fixed = TRUE)
  s <- gsub("\r", "\\r", s, fixed = TRUE)
  chars <- utf8ToInt(s)
  if (any(chars < 32)) {
    parts <- vapply(chars, function(ch) if (ch < 32) sprintf("\\x%02x", ch) else intToUtf8(ch), "")
    s <- paste(parts, collapse = "")
  }
  s
}

colName <- function(c) {
  name <- ""
  while (c > 0) {
    name <- paste0(LETTERS[(c - 1) %% 26 + 1], name)
    c <- (c - 1) %/% 26
  }
  name
}

number <- function(x) sprintf("%.17g", x)

readBook <- function(path) {
  out <- character()
  for (sheet in excel_sheets(path)) {
    out <- c(out, paste0("S\t", esc(sheet)))
    cells <- suppressWarnings(suppressMessages(read_excel(
      path, sheet = sheet, range = cell_limits(c(1, 1), c(NA, NA)), col_names = FALSE,
      col_types = "list", trim_ws = FALSE, .name_repair = "minimal")))
    if (ncol(cells) == 0) next
    for (r in seq_len(nrow(cells))) {
      for (c in seq_len(ncol(cells))) {
        v <- cells[[c]][[r]]
        if (length(v) != 1 || is.na(v)) next
        if (inherits(v, "POSIXct")) {
          kind <- "d"; text <- number(as.numeric(v) / 86400 + 25569)
        } else if (is.logical(v)) {
          kind <- "b"; text <- if (v) "TRUE" else "FALSE"
        } else if (is.numeric(v)) {
          kind <- "n"; text <- number(v)
        } else {
          kind <- "s"; text <- esc(as.character(v))
        }
        out <- c(out, paste("C", esc(sheet), paste0(colName(c), r), kind, text, sep = "\t"))
      }
    }
  }
  out
}

args <- commandArgs(trailingOnly = TRUE)
for (path in readLines(args[1], encoding = "UTF-8")) {
  if (path == "") next
  lines <- tryCatch(readBook(path), error = function(e) {
    paste0("X\t", path, "\t", esc(gsub("\n", " ", conditionMessage(e))))
  })
  writeLines(c(paste0("F\t", path), lines), useBytes = TRUE)
}
