// Prints each cell of each workbook named in the list file, as Go's tealeg/xlsx reads it, in the
// line format of readings.md:  tealeg LIST
// The reader keeps a cell's value as the text of its XML (Cell.Value) and has no date type: a date
// cell is a number with a date format, printed as the number it is.
package main

import (
	"bufio"
	"fmt"
	"os"
	"strings"

	"github.com/tealeg/xlsx"
)

var escaper = strings.NewReplacer("\\", "\\\\", "\t", "\\t", "\n", "\\n", "\r", "\\r")

func esc(s string) string {
	s = escaper.Replace(s)
	var b strings.Builder
	for _, r := range s {
		if r < 0x20 {
			fmt.Fprintf(&b, "\\x%02x", r)
		} else {
			b.WriteRune(r)
		}
	}
	return b.String()
}

func readBook(path string) (lines []string, err error) {
	// The reader panics on some malformed input; that is a refusal like any other.
	defer func() {
		if r := recover(); r != nil {
			err = fmt.Errorf("panic: %v", r)
		}
	}()
	book, err := xlsx.OpenFile(path)
	if err != nil {
		return nil, err
	}
	for _, sheet := range book.Sheets {
		name := esc(sheet.Name)
		lines = append(lines, "S\t"+name)
		for r, row := range sheet.Rows {
			if row == nil {
				continue
			}
			for c, cell := range row.Cells {
				if cell == nil {
					continue
				}
				var kind string
				switch cell.Type() {
				case xlsx.CellTypeNumeric, xlsx.CellTypeDate:
					kind = "n"
				case xlsx.CellTypeBool:
					kind = "b"
				case xlsx.CellTypeError:
					kind = "e"
				default:
					kind = "s"
				}
				value := cell.Value
				if value == "" {
					continue // a blank cell, or one the reader fills a row out with
				}
				if kind == "b" {
					if cell.Bool() {
						value = "TRUE"
					} else {
						value = "FALSE"
					}
				}
				lines = append(lines, fmt.Sprintf("C\t%s\t%s\t%s\t%s", name,
					xlsx.GetCellIDStringFromCoords(c, r), kind, esc(value)))
			}
		}
	}
	return lines, nil
}

func main() {
	list, err := os.ReadFile(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for _, path := range strings.Split(string(list), "\n") {
		if path == "" {
			continue
		}
		fmt.Fprintf(out, "F\t%s\n", path)
		lines, err := readBook(path)
		if err != nil {
			fmt.Fprintf(out, "X\t%s\t%s\n", path, esc(err.Error()))
			continue
		}
		for _, line := range lines {
			fmt.Fprintln(out, line)
		}
	}
}
