# Workbooks written by R's openxlsx, one per group of features it offers.
#   Rscript openxlsx.R OUTDIR IMAGEDIR
suppressPackageStartupMessages(library(openxlsx))
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
images <- args[2]
Sys.setenv(TZ = "UTC")

save <- function(wb, name) saveWorkbook(wb, file.path(out, paste0(name, ".xlsx")), overwrite = TRUE)

# A heading row over a small table of numbers.
table <- function(rows) {
  r <- seq_len(rows)
  data.frame(Region = c("West", "North", "South", "East")[(r %% 4) + 1], Item = paste("Item", r),
             Units = (r * 7) %% 23 + 1, Price = r * 1.25, stringsAsFactors = FALSE)
}

# Column widths, row heights (hidden ones too) and cell styles of many kinds.
wb <- createWorkbook(creator = "Morvaine Tests")
addWorksheet(wb, "Formats", tabColour = "orange", zoom = 85, gridLines = FALSE)
setColWidths(wb, 1, cols = 1:3, widths = c(30, 14, 14))
setColWidths(wb, 1, cols = 5, widths = 8, hidden = TRUE)
setRowHeights(wb, 1, rows = c(1, 6), heights = c(30, 6))
styles <- list(
  createStyle(textDecoration = "bold", fontSize = 14),
  createStyle(textDecoration = c("italic", "underline"), fontColour = "#FF0000"),
  createStyle(fontName = "Courier New", textDecoration = "strikeout"),
  createStyle(numFmt = "#,##0.00"),
  createStyle(numFmt = "0.00%"),
  createStyle(numFmt = "#,##0.00 \"\u20ac\";[Red]-#,##0.00 \"\u20ac\""),
  createStyle(numFmt = "0.00E+00"),
  createStyle(fgFill = "#FFFF00", border = "TopBottomLeftRight", borderColour = "#0000FF", borderStyle = "thick"),
  createStyle(halign = "center", valign = "center", wrapText = TRUE),
  createStyle(textRotation = 45, indent = 2),
  createStyle(numFmt = "TEXT")
)
for (i in seq_along(styles)) {
  writeData(wb, 1, data.frame(a = paste("format", i), b = i * -1234.5678), startRow = i + 1, colNames = FALSE)
  addStyle(wb, 1, styles[[i]], rows = i + 1, cols = 1:2)
}
writeData(wb, 1, data.frame(a = TRUE, b = FALSE, c = NA, d = 0.1 + 0.2), startRow = 15, colNames = FALSE)
writeData(wb, 1, "Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e", startRow = 16)
addWorksheet(wb, "Hidden", visible = FALSE)
writeData(wb, 2, "a hidden sheet")
save(wb, "cells-formats")

# Dates, times and date-times.
wb <- createWorkbook()
addWorksheet(wb, "Dates")
dates <- data.frame(
  date = as.Date(c("2024-02-29", "1900-03-01", "2000-01-01", "2010-12-31")),
  time = as.POSIXct(c("2024-02-29 00:00:00", "1970-01-01 17:45:00", "2000-01-01 12:30:15", "2010-12-31 23:59:59"),
                    tz = "UTC"))
writeData(wb, 1, dates)
addStyle(wb, 1, createStyle(numFmt = "d mmmm yyyy"), rows = 2:5, cols = 1)
setColWidths(wb, 1, cols = 1:2, widths = 22)
save(wb, "dates")

# Formulas, an array formula and a table of data with a total formula.
wb <- createWorkbook()
addWorksheet(wb, "Data")
addWorksheet(wb, "Calc sheet")
writeData(wb, "Data", data.frame(a = 1:10, b = (1:10)^2, c = paste("name", 0:9)), colNames = FALSE)
formulas <- c("Data!A1*2", "$A$1+Data!$B$2-Data!A$3", "SUM(Data!A1:A10)/COUNT(Data!A1:A10)",
              "IF(Data!A2>1,\"big\",\"small\")", "CONCATENATE(Data!C1,\" & \",Data!C2)",
              "VLOOKUP(4,Data!A1:C10,3,FALSE)", "ROUND(PI()*2,3)", "DATE(2024,1,31)+1", "ISERROR(1/0)",
              "-Data!A4^2%", "SUMPRODUCT(Data!A1:A10,Data!B1:B10)", "COUNTIF(Data!B1:B10,\">10\")",
              "NA()", "'Calc sheet'!A1+1")
writeFormula(wb, "Calc sheet", x = formulas, startCol = 1, startRow = 1)
writeData(wb, "Calc sheet", formulas, startCol = 2, startRow = 1)
writeFormula(wb, "Calc sheet", x = "SUM(Data!A1:A10*Data!B1:B10)", startCol = 1, startRow = 16, array = TRUE)
save(wb, "formulas")

# Defined names, merged areas and a print area.
wb <- createWorkbook()
addWorksheet(wb, "First")
addWorksheet(wb, "Second")
writeData(wb, "First", table(8))
writeData(wb, "Second", table(4))
createNamedRegion(wb, "First", cols = 3, rows = 2:9, name = "Units")
createNamedRegion(wb, "Second", cols = 1:2, rows = 1:2, name = "Corner")
writeFormula(wb, "First", "SUM(Units)", startCol = 6, startRow = 1)
mergeCells(wb, "Second", cols = 6:8, rows = 2)
writeData(wb, "Second", "Across three columns", startCol = 6, startRow = 2)
mergeCells(wb, "Second", cols = 6, rows = 4:7)
pageSetup(wb, "First", printTitleRows = 1, orientation = "landscape")
save(wb, "names-merges")

# Cell notes, pictures and a plot (a picture too): one drawing and one set of notes per sheet.
wb <- createWorkbook()
addWorksheet(wb, "Notes")
addWorksheet(wb, "Pictures")
writeData(wb, "Notes", "note", startCol = 2, startRow = 2)
writeComment(wb, "Notes", col = 2, row = 2, comment = createComment("A plain note.", author = "Morvaine Tests"))
writeComment(wb, "Notes", col = 4, row = 2,
             comment = createComment("Visible, two lines\nof text", visible = TRUE, width = 3, height = 5))
writeComment(wb, "Notes", col = 4, row = 6, comment = createComment("Unicode: \u20ac \u03b1\u03b2\u03b3"))
insertImage(wb, "Pictures", file.path(images, "picture.png"), startRow = 2, startCol = 2, width = 2, height = 1.5)
insertImage(wb, "Pictures", file.path(images, "picture.jpg"), startRow = 8, startCol = 5, width = 1, height = 1)
if (capabilities("png")) {
  png(file.path(tempdir(), "plot.png"), width = 120, height = 90)
  par(mar = c(1, 1, 1, 1))
  plot(1:10, (1:10)^2, type = "l", axes = FALSE, ann = FALSE)
  dev.off()
  insertImage(wb, "Pictures", file.path(tempdir(), "plot.png"), startRow = 14, startCol = 2, width = 2, height = 1.5)
}
save(wb, "notes-pictures")

# Data validations of every kind.
wb <- createWorkbook()
addWorksheet(wb, "Validations")
writeData(wb, 1, c("apple", "pear", "plum"), startCol = 6)
dataValidation(wb, 1, col = 2, rows = 1:3, type = "whole", operator = "between", value = c(1, 10))
dataValidation(wb, 1, col = 2, rows = 4, type = "decimal", operator = "greaterThan", value = 0.5)
dataValidation(wb, 1, col = 2, rows = 5, type = "date", operator = "between",
               value = as.Date(c("2024-01-01", "2024-12-31")))
dataValidation(wb, 1, col = 2, rows = 6, type = "time", operator = "lessThan",
               value = as.POSIXct("2024-01-01 12:00:00", tz = "UTC"))
dataValidation(wb, 1, col = 2, rows = 7, type = "textLength", operator = "lessThanOrEqual", value = 5)
dataValidation(wb, 1, col = 2, rows = 8:9, type = "list", value = "'Validations'!$F$1:$F$3")
save(wb, "validations")

# An auto-filter, a table with a style, conditional formats and frozen panes.
wb <- createWorkbook()
addWorksheet(wb, "Filter")
addWorksheet(wb, "Table")
addWorksheet(wb, "Conditional")
writeData(wb, "Filter", table(12), withFilter = TRUE)
freezePane(wb, "Filter", firstRow = TRUE)
writeDataTable(wb, "Table", table(6), tableStyle = "TableStyleMedium9", tableName = "Sales")
freezePane(wb, "Table", firstActiveRow = 3, firstActiveCol = 2)
writeData(wb, "Conditional", data.frame(a = 1:10, b = 10:1))
conditionalFormatting(wb, "Conditional", cols = 1, rows = 2:11, rule = ">5",
                      style = createStyle(fontColour = "#9C0006", bgFill = "#FFC7CE"))
conditionalFormatting(wb, "Conditional", cols = 2, rows = 2:11, type = "databar")
conditionalFormatting(wb, "Conditional", cols = 1:2, rows = 2:11, type = "colourScale",
                      style = c("#F8696B", "#63BE7B"))
freezePane(wb, "Conditional", firstCol = TRUE)
save(wb, "filters-panes")

# Outlines of rows and columns, collapsed and open.
wb <- createWorkbook()
addWorksheet(wb, "Outlines")
writeData(wb, 1, table(14))
groupRows(wb, 1, rows = 2:6)
groupRows(wb, 1, rows = 9:12, hidden = TRUE)
groupColumns(wb, 1, cols = 2:3)
save(wb, "outlines")

# Protection of the workbook and of a sheet with a password.
wb <- createWorkbook()
addWorksheet(wb, "Protected")
writeData(wb, 1, "locked")
writeData(wb, 1, "unlocked", startRow = 2)
addStyle(wb, 1, createStyle(locked = FALSE), rows = 2, cols = 1)
protectWorksheet(wb, 1, protect = TRUE, password = "morvaine", lockFormattingCells = FALSE)
protectWorkbook(wb, protect = TRUE, password = "morvaine", lockStructure = TRUE)
save(wb, "protection")

# Document properties.
wb <- createWorkbook(creator = "Morvaine Tests", title = "Properties of a workbook",
                     subject = "Written by openxlsx", category = "Fixtures")
addWorksheet(wb, "Sheet1")
writeData(wb, 1, "properties")
save(wb, "properties")

# Hyperlinks to the web, mail and inside the workbook.
wb <- createWorkbook()
addWorksheet(wb, "Links")
addWorksheet(wb, "Target")
writeData(wb, "Target", "target cell", startCol = 2, startRow = 3)
links <- c("http://www.example.com/", "mailto:someone@example.com")
names(links) <- c("Example", "Mail")
class(links) <- "hyperlink"
writeData(wb, "Links", links)
writeFormula(wb, "Links", startRow = 3,
             x = makeHyperlinkString(sheet = "Target", row = 3, col = 2, text = "Inside the workbook"))
writeFormula(wb, "Links", startRow = 4,
             x = makeHyperlinkString(sheet = "Target", row = 1, col = 1, text = "Web", file = "http://www.example.org/"))
setColWidths(wb, "Links", cols = 1, widths = 40)
save(wb, "hyperlinks")

# Page setup: headers and footers, margins, paper, breaks.
wb <- createWorkbook()
addWorksheet(wb, "Setup", header = c("Left", "Page &[Page]", "&[Date]"), footer = c(NA, "&[File]", NA))
writeData(wb, 1, table(40))
pageSetup(wb, 1, orientation = "landscape", paperSize = 9, top = 1.2, left = 0.5, fitToWidth = TRUE)
pageBreak(wb, 1, i = 20, type = "row")
pageBreak(wb, 1, i = 2, type = "column")
save(wb, "page-setup")

# Only numbers (no shared strings) and a sheet whose cells reach the last column.
wb <- createWorkbook()
addWorksheet(wb, "Numbers")
writeData(wb, 1, matrix(1:12, 3), colNames = FALSE)
addWorksheet(wb, "Wide")
writeData(wb, "Wide", 42, startCol = 16384, startRow = 1)
writeData(wb, "Wide", 1, startCol = 16360, startRow = 2)
save(wb, "numbers-wide")

# An empty workbook.
wb <- createWorkbook()
addWorksheet(wb, "Empty")
save(wb, "empty")
