import { hasBridge } from './shell/core';

// Fixed for the life of the page: the Android form of the views keys off this.
export const isAndroid: boolean =
  hasBridge() && typeof navigator !== 'undefined' && navigator.userAgent.includes('Android');
