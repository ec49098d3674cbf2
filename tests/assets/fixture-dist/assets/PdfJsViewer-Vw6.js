import{pdf}from"./vendor-pdf-Pd5.js";export default function PdfJsViewer(){return pdf}
