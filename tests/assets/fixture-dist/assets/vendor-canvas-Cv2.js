import{b}from"./vendor-react-Rd3.js";export const a=b+1;
