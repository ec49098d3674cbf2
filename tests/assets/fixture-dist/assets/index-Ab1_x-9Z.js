import{b}from"./vendor-react-Rd3.js";console.log("main",b);export const views=()=>import("./ProjectViews-Pv8.js");
