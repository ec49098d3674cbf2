// Pattern-like PDFs for the real-window benchmarks, written with correct cross-references:
// A4 pages, each with a title naming its number, thirty lines of instructions and a 30 x 30
// colour chart that differs from page to page.
export function patternPdf(pageCount) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null, '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  for (let p = 0; p < pageCount; p++) {
    let draw = `BT /F1 20 Tf 50 780 Td (Seed stitch cowl, page ${p + 1}) Tj ET\n`;
    for (let line = 0; line < 30; line++) {
      draw += `BT /F1 9.5 Tf 50 ${750 - line * 13} Td (Row ${p * 30 + line + 1}: *k1, p1; rep from * to last st, k1. Turn and slip the first stitch.) Tj ET\n`;
    }
    for (let r = 0; r < 30; r++) {
      for (let c = 0; c < 30; c++) {
        const on = (r * 7 + c * 3 + p) % 5 < 2;
        draw += `${on ? '0.7 0.2 0.3' : '0.95 0.95 0.9'} rg ${100 + c * 13} ${40 + r * 10} 12 9 re f\n`;
      }
    }
    const contents = objects.length + 2;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`);
    objects.push(`<< /Length ${draw.length} >>\nstream\n${draw}endstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pageCount} >>`;
  let body = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((object, i) => {
    offsets.push(body.length);
    body += `${i + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) body += `${String(offset).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, 'latin1');
}
